// The editor's gesture queue between the main thread (push) and the audio side (pop): every
// event arrives once, whole and in order, across wrap-arounds and while the queue is full.
// Run with two threads; the ThreadSanitizer build checks the hand-over as well.
#include <gtest/gtest.h>

#include <thread>

#include "clap/editor_queue.h"

namespace {

// The event number n, with fields that all depend on n, so that a torn copy shows.
EditorEvent eventNumber(uint32_t n) {
    return {static_cast<EditorEvent::Kind>(n % 3), n, static_cast<double>(n) * 0.5};
}

TEST(EditorQueue, EventsCrossThreadsWholeAndInOrder) {
    constexpr uint32_t kEvents = 20 * EditorQueue::kCapacity + 7;
    static EditorQueue queue;  // large: off the stack
    std::thread producer([] {
        for (uint32_t n = 0; n < kEvents;) {
            if (queue.push(eventNumber(n))) ++n;
            else std::this_thread::yield();  // full: the consumer catches up
        }
    });
    uint32_t expected = 0;
    bool whole = true;
    while (expected < kEvents) {
        EditorEvent event;
        if (!queue.pop(event)) {
            std::this_thread::yield();
            continue;
        }
        const EditorEvent want = eventNumber(expected);
        whole = whole && event.kind == want.kind && event.param == want.param && event.plain == want.plain;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(whole);
    EditorEvent extra;
    EXPECT_FALSE(queue.pop(extra));
}

TEST(EditorQueue, FullQueueRefusesAndKeepsWhatItHas) {
    static EditorQueue queue;
    for (uint32_t n = 0; n < EditorQueue::kCapacity; ++n) ASSERT_TRUE(queue.push(eventNumber(n)));
    EXPECT_FALSE(queue.push(eventNumber(EditorQueue::kCapacity)));
    EditorEvent event;
    ASSERT_TRUE(queue.pop(event));
    EXPECT_EQ(event.param, 0u);
    EXPECT_TRUE(queue.push(eventNumber(EditorQueue::kCapacity)));
}

}  // namespace
