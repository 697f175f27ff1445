// A library to preload into kv (LD_PRELOAD) that makes its allocations fail
// on purpose, counting from the moment main starts (the loader's and the
// static constructors' allocations before it are not counted):
//
//   KV_FAIL_ALLOCATION=N    the N-th allocation (1 is the first) fails;
//   KV_FAIL_ALLOCATION=N-   the N-th and every one after it fail;
//   KV_COUNT_ALLOCATIONS=F  at exit, how many allocations were counted is
//                           written to the file F (to learn how many a run
//                           makes), then on a line of its own how many
//                           times operator new was called before main
//                           (memory a program cannot tell it ran out of).
//
// An allocation is a call of malloc, calloc, realloc (one that asks for
// bytes), reallocarray, aligned_alloc, posix_memalign, memalign, valloc or
// pvalloc, from any thread; operator new calls malloc. A failed one gives
// what the C library gives when memory runs out: NULL with errno ENOMEM
// (posix_memalign: ENOMEM). The blocks themselves are the C library's: its
// __libc_* functions make them, so free and malloc_usable_size stay its own.
//
// The state is process-wide, as the allocator it stands in front of is.
// Not for a sanitised program: the sanitisers replace the allocator
// themselves.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// 0 until main starts; then how many allocations were counted.
std::atomic<bool> started{false};
std::atomic<unsigned long> counted{0};
// The calls of operator new before main.
std::atomic<unsigned long> news_before_main{0};
// The allocation that fails (0: none) and whether every later one fails too.
unsigned long fail_at = 0;
bool fail_on = false;

// Reads KV_FAIL_ALLOCATION, once, when main starts (no allocation is counted
// before).
void ReadSetting() {
  const char* setting = getenv("KV_FAIL_ALLOCATION");
  if (setting == nullptr) return;
  char* end = nullptr;
  const unsigned long at = strtoul(setting, &end, 10);
  if (end == setting) return;
  fail_at = at;
  fail_on = *end == '-';
}

// Whether this allocation is to fail: counts it once main has started.
bool Fails() {
  if (!started.load(std::memory_order_relaxed)) return false;
  const unsigned long n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
  if (fail_at == 0) return false;
  if (n == fail_at || (fail_on && n > fail_at)) {
    errno = ENOMEM;
    return true;
  }
  return false;
}

bool PowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

using MainFunction = int (*)(int, char**, char**);
MainFunction program_main = nullptr;

int CountingMain(int argc, char** argv, char** envp) {
  ReadSetting();
  started.store(true);
  return program_main(argc, argv, envp);
}

// Writes the count to the file KV_COUNT_ALLOCATIONS names, at exit.
__attribute__((destructor)) void WriteCount() {
  const char* path = getenv("KV_COUNT_ALLOCATIONS");
  if (path == nullptr) return;
  char text[48];
  const int length = snprintf(text, sizeof text, "%lu\n%lu\n", counted.load(), news_before_main.load());
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, text, static_cast<size_t>(length));
  close(fd);
}

}  // namespace

extern "C" {

// The C library starts main through this: main is wrapped so that counting
// starts with it.
using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtld_fini)(),
                      void* stack_end) {
  const auto next = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  program_main = main;
  return next(CountingMain, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(size_t size) noexcept { return Fails() ? nullptr : __libc_malloc(size); }

void* calloc(size_t count, size_t size) noexcept { return Fails() ? nullptr : __libc_calloc(count, size); }

void* realloc(void* block, size_t size) noexcept {
  // realloc(block, 0) frees, asking for nothing.
  if (block != nullptr && size == 0) return __libc_realloc(block, 0);
  return Fails() ? nullptr : __libc_realloc(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, bytes);
}

void* memalign(size_t alignment, size_t size) noexcept { return Fails() ? nullptr : __libc_memalign(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (Fails()) return ENOMEM;
  void* made = __libc_memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}

void* valloc(size_t size) noexcept { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }

void* pvalloc(size_t size) noexcept {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"

// operator new as the C++ library's, counting its calls before main: it
// asks malloc above, and throws std::bad_alloc where the new handler gives
// up. The other forms of new call this one.
void* operator new(size_t size) {
  if (!started.load(std::memory_order_relaxed)) news_before_main.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    if (void* block = malloc(size == 0 ? 1 : size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
