// A minimal check harness for the Windows test programs, which run under Wine where
// GoogleTest is not available: CHECK records a failure and goes on; main returns the count.
#pragma once

#include <cstdio>

// A function-local static in an inline function is one object for the whole program, so checks in
// every source file add to the same count.
inline int& checkFailures() {
    static int failures = 0;
    return failures;
}

// The do-while(0) wrapper lets CHECK stand as one statement, even after an unbraced if; on failure
// it prints the file, the line and the condition's source text.
#define CHECK(cond)                                                                 \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
            ++checkFailures();                                                      \
        }                                                                           \
    } while (0)

// Each side is evaluated once into a long long, so side effects run once and mixed types compare
// by value, e.g. -1 against 4294967295u fails.
#define CHECK_EQ_INT(a, b)                                                                        \
    do {                                                                                          \
        long long va_ = static_cast<long long>(a), vb_ = static_cast<long long>(b);              \
        if (va_ != vb_) {                                                                         \
            std::fprintf(stderr, "%s:%d: %s == %s failed: %lld vs %lld\n", __FILE__, __LINE__, #a, #b, va_, vb_); \
            ++checkFailures();                                                                    \
        }                                                                                         \
    } while (0)

// Returns 1 for any number of failures and 0 for none, e.g. three failures give an exit status of
// 1.
inline int checkSummary(const char* name) {
    if (checkFailures() == 0) std::printf("%s: all checks passed\n", name);
    else std::printf("%s: %d checks failed\n", name, checkFailures());
    return checkFailures() == 0 ? 0 : 1;
}
