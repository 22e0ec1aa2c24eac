// Many demos looked at side by side, their results taken in the order they were asked for: each
// worker thread has state of its own (a look's caches are not shared between threads), and the
// calling thread gets every result as soon as it and all before it are done.
#pragma once

#include "platform/helper_thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavorin::info {

// The workers worth starting for count items on this machine: one a processor, at most four,
// never more than the items (a thread costs far less than one demo's look).
inline unsigned WorkersFor(std::size_t count) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, 4, std::max<std::size_t>(count, 1)}));
}

// Runs work(state, i) for each i below count, on `workers` threads (this one among them), each
// with a state made by makeState() on its thread, and calls take(i, result) on this thread in the
// order of i. An exception from work or take stops the rest; it is thrown from here once the
// results before it were taken. Work runs at most a window of items ahead of take, so memory stays
// bounded. This thread works too and takes what is ready between its items, so that handing a
// result over wakes nobody unless this thread has run out of work.
template <class Result, class MakeState, class Work, class Take>
void InOrder(std::size_t count, unsigned workers, MakeState makeState, Work work, Take take) {
    if (workers <= 1) {
        std::optional<decltype(makeState())> state;  // made when first needed, as on a thread
        for (std::size_t i = 0; i < count; ++i) {
            if (!state) state.emplace(makeState());
            take(i, work(**state, i));
        }
        return;
    }
    const std::size_t window = 16 * workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> failures(count);
    std::size_t next = 0, taken = 0;
    bool stop = false;
    // Item i's result or failure, from whichever thread did it.
    auto doOne = [&](std::optional<decltype(makeState())>& state, std::size_t i) {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            if (!state) state.emplace(makeState());
            result.emplace(work(**state, i));
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        results[i] = std::move(result);
        failures[i] = failure;
        if (i == taken) changed.notify_all();  // only the next one to take is waited for
    };
    auto helper = [&] {
        std::optional<decltype(makeState())> state;
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < taken + window; });
                if (stop || next >= count) return;
                i = next++;
            }
            doOne(state, i);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) threads.push_back(StartHelperThread(helper, w - 1));
    std::exception_ptr failure;
    try {
        std::optional<decltype(makeState())> state;
        while (taken < count) {
            std::optional<Result> result;
            std::optional<std::size_t> mine;
            {
                std::unique_lock lock(mutex);
                if (!results[taken] && !failures[taken]) {
                    if (next < count && next < taken + window) {
                        mine = next++;
                    } else {
                        changed.wait(lock, [&] { return results[taken] || failures[taken]; });
                    }
                }
                if (!mine) {
                    if (failures[taken]) std::rethrow_exception(failures[taken]);
                    result = std::move(results[taken]);
                    results[taken].reset();
                }
            }
            if (mine) {
                doOne(state, *mine);
                continue;
            }
            take(taken, std::move(*result));
            std::lock_guard lock(mutex);
            ++taken;
            if (next >= taken - 1 + window) changed.notify_all();  // a helper may wait for room
        }
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tavorin::info
