/* Starts a program and prints the milliseconds until its window shows a run of the colour
 * #292927 on the screen (the lock screen's primary button; the bare page's background), then
 * ends the program. Usage: watch TIMEOUT_MS PROGRAM [ARGS...] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

/* A filled area, not a stray pixel of anti-aliased text. */
static int shows_colour(XImage* image) {
  const unsigned long want = 0x292927;
  for (int y = 0; y < image->height; y += 4) {
    int run = 0;
    for (int x = 0; x < image->width; x++) {
      run = (XGetPixel(image, x, y) & 0xffffff) == want ? run + 1 : 0;
      if (run >= 24) return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TIMEOUT_MS PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const double timeout = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  XGetWindowAttributes(display, root, &attrs);

  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double seen = -1;
  while (now_ms() - start < timeout) {
    XImage* image = XGetImage(display, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (image != NULL) {
      int found = shows_colour(image);
      XDestroyImage(image);
      if (found) {
        seen = now_ms() - start;
        break;
      }
    }
    usleep(2000);
  }
  kill(-child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  if (seen < 0) {
    fprintf(stderr, "%s showed nothing within %.0f ms\n", argv[2], timeout);
    return 1;
  }
  printf("%.1f\n", seen);
  return 0;
}
