/* Preloaded into a player by bench/player: notes when the first picture goes
 * to the screen and counts the pictures that follow. It watches the call each
 * player shows a picture with: SDL_RenderPresent after a new picture went
 * into a texture (ffplay presents again without one when its window needs
 * it), XShmPutImage and XPutImage (mpv's x11 output). At exit it writes
 * "FIRST COUNT" to the file
 * named by PRESENT_PROBE_LOG: FIRST is the wall-clock time (seconds since
 * 1970, microseconds) of the first picture, COUNT the number of pictures. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

static atomic_long first_us;
static atomic_long count;
static atomic_int uploaded;  /* a new picture is in a texture, not shown yet */

static int watching(const char* calls) {
  const char* which = getenv("PRESENT_PROBE_CALL");
  return which && strcmp(which, calls) == 0;
}

static void note(void) {
  if (atomic_fetch_add(&count, 1) == 0) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    atomic_store(&first_us, (long)tv.tv_sec * 1000000L + tv.tv_usec);
  }
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("PRESENT_PROBE_LOG");
  if (!path) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  const long first = atomic_load(&first_us);
  fprintf(f, "%ld.%06ld %ld\n", first / 1000000L, first % 1000000L, atomic_load(&count));
  fclose(f);
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (atomic_exchange(&uploaded, 0) && watching("sdl")) note();
  real(renderer);
}

int SDL_UpdateYUVTexture(void* texture, const void* rect, const unsigned char* y, int ypitch, const unsigned char* u,
                         int upitch, const unsigned char* v, int vpitch) {
  static int (*real)(void*, const void*, const unsigned char*, int, const unsigned char*, int, const unsigned char*,
                     int);
  if (!real) real = dlsym(RTLD_NEXT, "SDL_UpdateYUVTexture");
  atomic_store(&uploaded, 1);
  return real(texture, rect, y, ypitch, u, upitch, v, vpitch);
}

int SDL_UpdateTexture(void* texture, const void* rect, const void* pixels, int pitch) {
  static int (*real)(void*, const void*, const void*, int);
  if (!real) real = dlsym(RTLD_NEXT, "SDL_UpdateTexture");
  atomic_store(&uploaded, 1);
  return real(texture, rect, pixels, pitch);
}

int XShmPutImage(void* dpy, unsigned long d, void* gc, void* image, int src_x, int src_y, int dst_x, int dst_y,
                 unsigned int w, unsigned int h, int send_event) {
  static int (*real)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int, int);
  if (!real) real = dlsym(RTLD_NEXT, "XShmPutImage");
  if (watching("x11")) note();
  return real(dpy, d, gc, image, src_x, src_y, dst_x, dst_y, w, h, send_event);
}

int XPutImage(void* dpy, unsigned long d, void* gc, void* image, int src_x, int src_y, int dst_x, int dst_y,
              unsigned int w, unsigned int h) {
  static int (*real)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int);
  if (!real) real = dlsym(RTLD_NEXT, "XPutImage");
  if (watching("x11")) note();
  return real(dpy, d, gc, image, src_x, src_y, dst_x, dst_y, w, h);
}
