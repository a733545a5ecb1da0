// Linked into every Windows test program: at exit, waits until every thread the program
// started has finished starting.
//
// gtest starts a thread on a thread's first SCOPED_TRACE, to watch for that thread's end.
// A test that ends moments later can end the process while that thread is still starting,
// and Wine, which stops the other threads of an ending process by a signal, then crashes
// in that thread: the test fails by a segmentation fault after it has passed. A thread has
// finished starting once the loader has called the program's thread callbacks in it, so
// the program counts those calls and waits for the count to reach the threads it has.
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

namespace {

// Threads past their start and not yet ended, the main thread not counted.
std::atomic<int> g_started_threads{0};

void NTAPI on_thread(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_THREAD_ATTACH) {
    ++g_started_threads;
  } else if (reason == DLL_THREAD_DETACH) {
    --g_started_threads;
  }
}

// The threads of this process, the main thread among them.
int thread_count() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return 1;
  }
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more != FALSE;
       more = Thread32Next(snapshot, &entry)) {
    count += entry.th32OwnerProcessID == self ? 1 : 0;
  }
  CloseHandle(snapshot);
  return count;
}

struct WaitForStartingThreads {
  WaitForStartingThreads() = default;
  WaitForStartingThreads(const WaitForStartingThreads&) = delete;
  WaitForStartingThreads& operator=(const WaitForStartingThreads&) = delete;
  ~WaitForStartingThreads() {
    // Bounded, so that a thread that never starts cannot hold the exit: 5 s at most.
    for (int waited_ms = 0; waited_ms < 5000 && thread_count() - 1 > g_started_threads;
         ++waited_ms) {
      Sleep(1);
    }
  }
};

// Destroyed when the program exits, after main has returned.
const WaitForStartingThreads g_wait_at_exit;

}  // namespace

// The loader calls the callbacks listed in this section for every thread that starts or
// ends; "used" keeps the linker from dropping an entry that nothing names.
extern "C" __attribute__((section(".CRT$XLT"), used))
const PIMAGE_TLS_CALLBACK tolvenar_started_threads_callback = on_thread;
