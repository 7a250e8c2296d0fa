/* Waits until a colour appears anywhere on the X screen and prints the elapsed time.
 * Usage: paint_probe RRGGBB TIMEOUT_MS   (start time = when the probe was started)
 * Polls the whole root window every few milliseconds; prints "<ms>" or "timeout". */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* Within 3 per channel: browsers may round colours differently. */
static int close_to(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
    if (d < -3 || d > 3) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const double start = now_ms();
  const unsigned long want = strtoul(argv[1], NULL, 16);
  const double timeout = atof(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  while (now_ms() - start < timeout) {
    XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (img) {
      int found = 0;
      /* A 4-pixel grid is enough: the card is hundreds of pixels wide. */
      for (int y = 0; y < a.height && !found; y += 4)
        for (int x = 0; x < a.width; x += 4)
          if (close_to(XGetPixel(img, x, y), want)) { found = 1; break; }
      XDestroyImage(img);
      if (found) {
        printf("%.1f\n", now_ms() - start);
        return 0;
      }
    }
    usleep(4000);
  }
  printf("timeout\n");
  return 3;
}
