// The editor's gestures on their way from the main thread to the audio side (process or
// flush), which applies the values and reports begin, value and end to the host in the
// user's order. One producer, one consumer, fixed capacity: no locks, no allocation.
#pragma once

#include <atomic>
#include <cstdint>

struct EditorEvent {
    enum Kind : uint8_t { begin, value, end } kind;
    uint32_t param;
    double plain;  // for value
};

class EditorQueue {
public:
    static constexpr uint32_t kCapacity = 1024;  // a power of two

    // Main thread. False when full.
    bool push(const EditorEvent& event) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
        items_[tail & (kCapacity - 1)] = event;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Audio side. False when empty.
    bool pop(EditorEvent& event) {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        event = items_[head & (kCapacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    EditorEvent items_[kCapacity] = {};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
};
