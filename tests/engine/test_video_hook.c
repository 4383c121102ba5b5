/* A video hook plug-in for the engine's tests. It notes every call in a text
 * the tests read through TestHookEvents, and fills the first plane of each
 * picture with the number given as its first argument (7 without one). With
 * "own" as second argument it leaves its result in a plane of its own.
 * Built three times: complete, without Process, without Configure. */
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct {
  uint8_t* data[4];
  int linesize[4];
} HookPicture;

typedef struct {
  char name[64];
  int value;
  int own;
  uint8_t* plane;
  size_t planeSize;
} HookContext;

static char events[65536];

static void note(const char* fmt, ...) {
  size_t used = strlen(events);
  va_list args;
  va_start(args, fmt);
  vsnprintf(events + used, sizeof events - used, fmt, args);
  va_end(args);
}

EXPORT const char* TestHookEvents(void) { return events; }
EXPORT void TestHookClearEvents(void) { events[0] = 0; }

#ifndef TEST_HOOK_NO_CONFIGURE
EXPORT int Configure(void** ctx, int argc, char* argv[]) {
  note("configure argc=%d", argc);
  for (int i = 0; i < argc; ++i) note(" [%s]", argv[i]);
  note(argv[argc] ? " end=set\n" : " end=null\n");
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "fail") == 0) return -1;
  HookContext* c = calloc(1, sizeof *c);
  if (!c) return -1;
  snprintf(c->name, sizeof c->name, "%s", argc > 1 ? argv[1] : "-");
  c->value = argc > 1 ? atoi(argv[1]) : 7;
  c->own = argc > 2 && strcmp(argv[2], "own") == 0;
  *ctx = c;
  return 0;
}
#endif

#ifndef TEST_HOOK_NO_PROCESS
EXPORT void Process(void* ctx, HookPicture* picture, int pixFmt, int width, int height, int64_t pts) {
  HookContext* c = ctx;
  const int value = c ? c->value : 7;
  note("process %s fmt=%d %dx%d pts=%lld\n", c ? c->name : "-", pixFmt, width, height, (long long)pts);
  if (c && c->own) {
    const size_t size = (size_t)width * (size_t)height;
    if (c->planeSize < size) {
      free(c->plane);
      c->plane = malloc(size);
      c->planeSize = c->plane ? size : 0;
      if (!c->plane) return;
    }
    memset(c->plane, value, size);
    picture->data[0] = c->plane;
    picture->linesize[0] = width;
    return;
  }
  for (int y = 0; y < height; ++y) memset(picture->data[0] + (ptrdiff_t)y * picture->linesize[0], value, (size_t)width);
}
#endif

EXPORT void Release(void* ctx) {
  HookContext* c = ctx;
  note("release %s\n", c ? c->name : "-");
  if (c) free(c->plane);
  free(c);
}
