/*
 * A host written in C that loads libvelk600.so at run time, as a desk application does.
 *
 *   dlopen_host LIBRARY calls [LEAVE]  loads the library in the current directory (a catalogue
 *                                      folder), prints what the entry points answer, and
 *                                      leaves as LEAVE says: "dlclose" (the default) unloads
 *                                      the library and returns from main, "return" returns from
 *                                      main with the library still loaded, "exit" calls exit
 *                                      with it loaded, "DBU_EXIT_FUNC" has the library log a
 *                                      message and end the program (status 1). The last line
 *                                      printed says which.
 *   dlopen_host LIBRARY cycles N       loads and unloads the library N times, listing the model
 *                                      lines and the colours each time; fails when an unload
 *                                      leaves it loaded. Prints how much more of the heap is
 *                                      in use after the last cycle than after the first.
 *
 *   dlopen_host LIBRARY signals        installs a SIGBUS handler of its own, then loads, calls and
 *                                      unloads the library twice; prints whose handler is in
 *                                      place at each step and which SIGBUS signals its handler
 *                                      received (one raised, one from a fault in a file of its
 *                                      own that it cut short); then puts another handler in
 *                                      place while the library is loaded, and unloads it
 *
 *   dlopen_host LIBRARY raise          loads and calls the library, then raises SIGBUS with no
 *                                      handler of its own: the default action ends it (were it
 *                                      to go on, it would print so and return 0)
 *
 * Exit status 0 when everything went as expected. Standard output is a pipe under the tests,
 * so it is flushed only by the exit processing: a crash there loses all of it.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "velk600.h"

typedef int16_t (*text_entry)(char*);
typedef int16_t (*line_text_entry)(int16_t, char*);
typedef void (*charge_entry)(int16_t, double*);
typedef int16_t (*version_entry)(void);
typedef int16_t (*line_entry)(int16_t);
typedef int16_t (*model_text_entry)(int16_t, int16_t, char*);
typedef int16_t (*items_entry)(int16_t, double*, double*, char*);
typedef void (*message_entry)(const char*);

static char buffer[64 * 1024];

/* Looks NAME up into the function pointer at POINTER (copied: ISO C has no cast from an
 * object pointer to a function pointer). Ends the program when it is missing. */
static void look_up(void* library, const char* name, void* pointer, size_t size) {
  void* address = dlsym(library, name);
  if (address == NULL || size != sizeof address) {
    fprintf(stderr, "no entry point %s\n", name);
    exit(2);
  }
  memcpy(pointer, &address, size);
}
#define LOOK_UP(library, name, function) \
  look_up(library, name, (void*)&(function), sizeof(function))

/* The library at PATH, loaded as a host loads it; null, said on standard error, when it cannot
 * be. */
static void* load(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) fprintf(stderr, "dlopen: %s\n", dlerror());
  return library;
}

/* The calls of a short desk session, with what they answer. */
static void session(void* library) {
  version_entry version;
  LOOK_UP(library, "VDBGETVER", version);
  text_entry model_lines;
  LOOK_UP(library, "IGETMODELLINES", model_lines);
  line_text_entry models;
  LOOK_UP(library, "IGETMODELS", models);
  text_entry labels;
  LOOK_UP(library, "IGETPROFILESTRINGS", labels);
  line_text_entry values;
  LOOK_UP(library, "IGETPROFILEDATA", values);
  charge_entry charge;
  LOOK_UP(library, "VGETDESTCHARGE", charge);
  line_entry colours;
  LOOK_UP(library, "IINITCOLORTABLE", colours);
  model_text_entry packages;
  LOOK_UP(library, "IGETPEPS", packages);
  items_entry items;
  LOOK_UP(library, "IGETPEPITEMS", items);

  printf("version %d\n", version());
  int16_t n = model_lines(buffer);
  printf("model lines %d: %s\n", n, buffer);
  n = models(0, buffer);
  printf("models %d: %s\n", n, buffer);
  n = labels(buffer);
  printf("labels %d: %s\n", n, buffer);
  n = values(0, buffer);
  printf("values %d: %s\n", n, buffer);
  double destination = -1.0;
  charge(0, &destination);
  printf("charge %.2f\n", destination);
  printf("colours %d\n", colours(0));
  n = packages(0, 0, buffer);
  printf("packages %d: %s\n", n, buffer);
  double price = -1.0, savings = -1.0;
  n = items(0, &price, &savings, buffer);
  printf("items %d: %s %.2f %.2f\n", n, buffer, price, savings);
}

static int calls(const char* path, const char* leave) {
  void* library = load(path);
  if (library == NULL) return 2;
  session(library);
  printf("leaving by %s\n", leave);
  if (strcmp(leave, "return") == 0) return 0;
  if (strcmp(leave, "exit") == 0) exit(0);
  if (strcmp(leave, "DBU_EXIT_FUNC") == 0) {
    message_entry log_and_exit;
    LOOK_UP(library, "DBU_EXIT_FUNC", log_and_exit);
    log_and_exit("the host leaves");
  }
  if (strcmp(leave, "dlclose") != 0) return 2;
  return dlclose(library) == 0 ? 0 : 3;
}

/* Heap bytes in use (those the C allocator has handed out and not been given back). */
static size_t heap_in_use(void) {
  return mallinfo2().uordblks;
}

/* One load, two calls and an unload; 0 when all went as expected. */
static int cycle(const char* path, long i) {
  void* library = load(path);
  if (library == NULL) return 2;
  text_entry model_lines;
  LOOK_UP(library, "IGETMODELLINES", model_lines);
  line_entry colours;
  LOOK_UP(library, "IINITCOLORTABLE", colours);
  if (model_lines(buffer) <= 0 || colours(0) <= 0) {
    fprintf(stderr, "cycle %ld: no model lines or no colours\n", i);
    return 4;
  }
  if (dlclose(library) != 0) return 3;
  if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != NULL) {
    fprintf(stderr, "cycle %ld: the library stayed loaded\n", i);
    return 5;
  }
  return 0;
}

static int cycles(const char* path, long count) {
  size_t after_first = 0;
  for (long i = 0; i < count; ++i) {
    const int result = cycle(path, i);
    if (result != 0) return result;
    if (i == 0) after_first = heap_in_use();
  }
  const size_t after_last = heap_in_use();
  printf("cycles %ld\n", count);
  printf("heap grew %zu bytes\n", after_last > after_first ? after_last - after_first : 0);
  return 0;
}

/* The host's own SIGBUS handler: counts the signals, notes the address of the last, and for a
 * fault jumps back out of the faulting access. */
static volatile sig_atomic_t host_signals = 0;
static void* volatile host_fault_address = NULL;
static sigjmp_buf after_fault;
static volatile sig_atomic_t fault_expected = 0;

static void host_handler(int signal, siginfo_t* info, void* context) {
  (void)signal;
  (void)context;
  ++host_signals;
  host_fault_address = info->si_addr;
  if (fault_expected) siglongjmp(after_fault, 1);
}

/* A second handler of the host's, put in place while the library is loaded. */
static void later_host_handler(int signal, siginfo_t* info, void* context) {
  host_handler(signal, info, context);
}

/* Whose SIGBUS handler is in place: "host", "later host", "default" or "another" (the
 * library's). */
static const char* bus_handler(void) {
  struct sigaction current;
  if (sigaction(SIGBUS, NULL, &current) != 0) return "unknown";
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == host_handler) return "host";
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == later_host_handler) {
    return "later host";
  }
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) return "default";
  return "another";
}

/* Touches a page of a file of its own that it has cut short: a SIGBUS from outside the
 * library's mappings. 1 when the host's handler caught it at that page. */
static int fault_in_own_file(void) {
  const long page = sysconf(_SC_PAGESIZE);
  const int fd = open("host-own.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, 2 * page) != 0) return 0;
  char* bytes = mmap(NULL, (size_t)(2 * page), PROT_READ, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED || ftruncate(fd, 0) != 0) return 0;
  volatile char seen = 0;
  fault_expected = 1;
  if (sigsetjmp(after_fault, 1) == 0) seen = bytes[page];
  fault_expected = 0;
  (void)seen;
  const int caught = host_fault_address == bytes + page;
  munmap(bytes, (size_t)(2 * page));
  close(fd);
  unlink("host-own.bin");
  return caught;
}

static int signals(const char* path) {
  struct sigaction own;
  memset(&own, 0, sizeof own);
  own.sa_sigaction = host_handler;
  own.sa_flags = SA_SIGINFO;
  sigemptyset(&own.sa_mask);
  if (sigaction(SIGBUS, &own, NULL) != 0) return 2;
  alarm(60); /* a handler left pointing into an unloaded library can make it spin */
  printf("before loading: %s\n", bus_handler());
  for (int round = 1; round <= 2; ++round) {
    void* library = load(path);
    if (library == NULL) return 2;
    text_entry model_lines;
    LOOK_UP(library, "IGETMODELLINES", model_lines);
    printf("round %d: %d model lines, handler %s\n", round, model_lines(buffer), bus_handler());
    raise(SIGBUS);
    printf("round %d: raised, the host's handler has %d\n", round, (int)host_signals);
    const int caught = fault_in_own_file();
    printf("round %d: fault in its own file caught %d, the host's handler has %d\n", round, caught,
           (int)host_signals);
    if (dlclose(library) != 0) return 3;
    printf("round %d: after unloading: %s\n", round, bus_handler());
  }
  raise(SIGBUS);
  printf("raised after unloading: the host's handler has %d\n", (int)host_signals);
  /* A handler the host puts in place while the library is loaded stays when it goes. */
  void* library = load(path);
  own.sa_sigaction = later_host_handler;
  if (library == NULL || sigaction(SIGBUS, &own, NULL) != 0) return 2;
  text_entry model_lines;
  LOOK_UP(library, "IGETMODELLINES", model_lines);
  printf("round 3: %d model lines, handler %s\n", model_lines(buffer), bus_handler());
  if (dlclose(library) != 0) return 3;
  printf("round 3: after unloading: %s\n", bus_handler());
  return 0;
}

static int raise_unhandled(const char* path) {
  void* library = load(path);
  if (library == NULL) return 2;
  text_entry model_lines;
  LOOK_UP(library, "IGETMODELLINES", model_lines);
  printf("%d model lines, handler %s\n", model_lines(buffer), bus_handler());
  fflush(stdout); /* what follows is lost when the signal ends the program */
  raise(SIGBUS);
  printf("still running after SIGBUS\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[2], "calls") == 0) {
    return calls(argv[1], argc >= 4 ? argv[3] : "dlclose");
  }
  if (argc >= 4 && strcmp(argv[2], "cycles") == 0)
    return cycles(argv[1], strtol(argv[3], NULL, 10));
  if (argc >= 3 && strcmp(argv[2], "signals") == 0) return signals(argv[1]);
  if (argc >= 3 && strcmp(argv[2], "raise") == 0) return raise_unhandled(argv[1]);
  fprintf(stderr,
          "usage: %s LIBRARY calls [dlclose|return|exit] | LIBRARY cycles N | LIBRARY signals | "
          "LIBRARY raise\n",
          argv[0]);
  return 2;
}
