// Helper threads that start beside their maker, not behind it.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace tavorin {

// Starts body on a new thread. On Linux the thread is first put on a processor other than its
// maker's and then set free: a new thread otherwise waits on its maker's processor until the
// system moves it, which took up to 20 ms on the development machines while the other
// processor idled. Helpers started one after another go to other processors in turn (index).
template <class Body>
std::thread StartHelperThread(Body body, unsigned index = 0) {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> others;  // the processors allowed other than the maker's
    const int current = sched_getcpu();
    if (current >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed) && c != current) others.push_back(c);
    }
    if (others.empty()) return std::thread(std::move(body));
    auto placed = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([placed, allowed, body = std::move(body)]() mutable {
        // Free to move once its maker has put it in its place.
        while (!placed->load(std::memory_order_acquire)) std::this_thread::yield();
        sched_setaffinity(0, sizeof allowed, &allowed);
        body();
    });
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(others[index % others.size()], &one);
    pthread_setaffinity_np(thread.native_handle(), sizeof one, &one);
    placed->store(true, std::memory_order_release);
    return thread;
#else
    (void)index;
    return std::thread(std::move(body));
#endif
}

}  // namespace tavorin
