// Start-up probe: starts one program, watches the X screen for its page's first render, then weighs the
// program and every process it started.
//
//   bench-first-render [--bg RRGGBB] [--settle-ms N] [--timeout-ms N] [--poll-us N] [--log FILE]
//                      [--snapshot FILE.ppm] [--smaps PREFIX] [--surface RRGGBB] [--surface-share PERCENT]
//                      [--sign-in ID:PASSWORD] [--frames PREFIX] -- PROGRAM ARGS...
//
// Prints one line of key=value figures:
//   map_ms     exec -> the program's top-level window is mapped
//   render_ms  exec -> first frame that shows the rendered page: the page's own background colour over most of the
//              window AND dark text pixels on it (the loading view's text), or a screen (below) with text on it when
//              the page paints no loading view at all. The web view's blank white and the GTK window background have
//              no text, so neither counts.
//   screen_ms  exec -> first frame from the render on that shows a screen of the program: at least --surface-share
//              percent of the window in the surface colour (--surface, the cards' white; the loading view has none)
//   done_ms    exec -> the last change of the window's picture before the weighing: the screen with everything it
//              waits for painted (the dashboard with its data); changes counts the distinct frames after the render
//   pss_kb     after --settle-ms more: sum of Pss (/proc/PID/smaps_rollup) over the program and all its descendants
//              (WebKitWebProcess, WebKitNetworkProcess, ...); ui_kb, web_kb, net_kb and other_kb split it up.
//   anon_kb    the same processes' anonymous Pss (Pss_Anon): heaps and stacks, which do not shrink when another
//              program maps the same libraries meanwhile, unlike the file-backed part of Pss
//   dirty_kb   their Private_Dirty pages: what the processes wrote for themselves
// With --sign-in ID:PASSWORD, once the first screen has stood still for 300 ms the probe types ID, Tab, PASSWORD
// and Return into the window (XTest) and then prints, instead of the figures above:
//   signin_ms  Return -> the last change of the picture (the dashboard painted with its data), and
//   at_ms      the wall-clock time of the Return in milliseconds since the epoch, to find the requests it caused.
// The program is identified by the _NET_WM_PID that GDK puts on its windows, and grabbed through MIT-SHM so the
// polling costs the X server one memcpy per look instead of a megabyte over the socket.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void sleep_us(long us) {
  timespec ts{us / 1000000, (us % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

bool x_failed = false;
int on_x_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

struct Options {
  std::uint32_t bg = 0xfafafa;
  long settle_ms = 2000;
  long timeout_ms = 30000;
  long poll_us = 1000;
  std::string log = "/dev/null";
  std::string snapshot;  // where to write the matching frame (PPM), to check what counted as rendered
  std::string smaps;     // prefix of copies of each process's smaps at the weighing, to see where memory goes
  std::uint32_t surface = 0xffffff;
  long surface_share = 5;
  std::string sign_in;   // ID:PASSWORD to type into the first screen
  std::string frames;    // prefix of a copy of every distinct frame after the render, named by its time
  std::vector<char*> command;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench-first-render [--bg RRGGBB] [--settle-ms N] [--timeout-ms N] [--poll-us N] [--log FILE]"
               " [--snapshot FILE.ppm] [--smaps PREFIX] [--surface RRGGBB] [--surface-share PERCENT]"
               " [--sign-in ID:PASSWORD] [--frames PREFIX] -- PROGRAM ARGS...\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) usage();
    std::string v = argv[++i];
    if (a == "--bg")
      o.bg = static_cast<std::uint32_t>(std::stoul(v, nullptr, 16));
    else if (a == "--settle-ms")
      o.settle_ms = std::stol(v);
    else if (a == "--timeout-ms")
      o.timeout_ms = std::stol(v);
    else if (a == "--poll-us")
      o.poll_us = std::stol(v);
    else if (a == "--log")
      o.log = v;
    else if (a == "--snapshot")
      o.snapshot = v;
    else if (a == "--smaps")
      o.smaps = v;
    else if (a == "--surface")
      o.surface = static_cast<std::uint32_t>(std::stoul(v, nullptr, 16));
    else if (a == "--surface-share")
      o.surface_share = std::stol(v);
    else if (a == "--sign-in")
      o.sign_in = v;
    else if (a == "--frames")
      o.frames = v;
    else
      usage();
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  if (o.command.empty()) usage();
  o.command.push_back(nullptr);
  return o;
}

long window_pid(Display* dpy, Window w, Atom net_wm_pid) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// One look at the window through shared memory.
class Grabber {
 public:
  Grabber(Display* dpy) : dpy_(dpy), shm_(XShmQueryExtension(dpy)) {}

  XImage* grab(Window w, int width, int height) {
    if (width != width_ || height != height_) {
      release();
      if (!allocate(width, height)) return nullptr;
    }
    x_failed = false;
    if (shm_) {
      XShmGetImage(dpy_, w, image_, 0, 0, AllPlanes);
      XSync(dpy_, False);
      return x_failed ? nullptr : image_;
    }
    if (image_) XDestroyImage(image_);
    image_ = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(dpy_, False);
    return x_failed ? nullptr : image_;
  }

  // Before the display closes: the shared segment is detached through it.
  void release() {
    if (!image_) return;
    if (shm_) {
      XShmDetach(dpy_, &info_);
      XSync(dpy_, False);
      image_->data = nullptr;
      XDestroyImage(image_);
      shmdt(info_.shmaddr);
    } else {
      XDestroyImage(image_);
    }
    image_ = nullptr;
    width_ = height_ = 0;
  }

 private:
  bool allocate(int width, int height) {
    width_ = width;
    height_ = height;
    if (!shm_) return true;
    int screen = DefaultScreen(dpy_);
    image_ = XShmCreateImage(dpy_, DefaultVisual(dpy_, screen), static_cast<unsigned>(DefaultDepth(dpy_, screen)),
                             ZPixmap, nullptr, &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_) return false;
    info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = False;
    XShmAttach(dpy_, &info_);
    XSync(dpy_, False);
    shmctl(info_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    return true;
  }

  Display* dpy_;
  bool shm_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  int width_ = 0, height_ = 0;
};

std::uint32_t pixel(const XImage* image, int x, int y) {
  // Xvfb at depth 24 stores 32-bit pixels; read them directly, the generic accessor is ten times slower.
  std::uint32_t p = image->bits_per_pixel == 32
                        ? reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line)[x]
                        : static_cast<std::uint32_t>(XGetPixel(const_cast<XImage*>(image), x, y));
  return p & 0xffffff;
}

// What one look at the window shows.
struct Look {
  bool rendered = false;   // the page's background over half the window, or a screen, and some text drawn on it
  bool screen = false;     // enough of the surface colour: a screen of the program, not the loading view
  std::uint64_t hash = 0;  // tells one picture from the next
};

Look look_at(const XImage* image, const Options& o) {
  long background = 0, text = 0, surface = 0;
  std::uint64_t hash = 1469598103934665603ull;
  // The web view's overlay scrollbar fades in and out along the right edge on its own time; it says nothing of the
  // page, so the picture's hash leaves that strip out.
  const int hashed_width = image->width > 96 ? image->width - 24 : image->width;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const std::uint32_t p = pixel(image, x, y);
      if (x < hashed_width) hash = (hash ^ p) * 1099511628211ull;
      if (p == o.bg) {
        ++background;
      } else if (p == o.surface) {
        ++surface;
      } else {
        int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (r < 0xc0 && g < 0xc0 && b < 0xc0) ++text;
      }
    }
  const long area = static_cast<long>(image->width) * image->height;
  Look look;
  look.screen = surface * 100 >= area * o.surface_share;
  // A page that reaches its screen before its first paint never shows the loading view: its first picture is the
  // screen itself. The web view's blank white has no text, so it counts as neither.
  look.rendered = (background * 2 >= area || look.screen) && text >= 20;
  look.hash = hash;
  return look;
}

// Types `text` into the focused window through XTest, one key press and release per character.
void type_text(Display* dpy, const std::string& text) {
  for (char c : text) {
    char name[2] = {c, 0};
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) sym = static_cast<unsigned char>(c);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
    if (upper) XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    if (upper) XTestFakeKeyEvent(dpy, shift, False, 0);
    XFlush(dpy);
    sleep_us(2000);
  }
}

void press(Display* dpy, KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  XFlush(dpy);
}

double wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void write_ppm(const std::string& path, XImage* image) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      auto p = static_cast<std::uint32_t>(XGetPixel(image, x, y));
      unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                              static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
  std::fclose(out);
}

std::map<int, int> parent_of_all() {
  std::map<int, int> parents;
  DIR* proc = opendir("/proc");
  if (!proc) return parents;
  while (dirent* e = readdir(proc)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name is in parentheses and may hold spaces; the fields after it are plain.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    if (rest >> state >> ppid) parents[pid] = ppid;
  }
  closedir(proc);
  return parents;
}

std::vector<int> descendants(int root) {
  auto parents = parent_of_all();
  std::vector<int> out{root};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const auto& [pid, ppid] : parents)
      if (ppid == out[i]) out.push_back(pid);
  return out;
}

struct Weight {
  long pss = 0;
  long anon = 0;   // Pss_Anon
  long dirty = 0;  // Private_Dirty
};

Weight weigh(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Weight w;
  std::string key, rest;
  long value;
  while (in >> key) {
    if (key == "Pss:" && in >> value)
      w.pss = value;
    else if (key == "Pss_Anon:" && in >> value)
      w.anon = value;
    else if (key == "Private_Dirty:" && in >> value)
      w.dirty = value;
    std::getline(in, rest);
  }
  return w;
}

std::string comm_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

bool alive(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "bench-first-render: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(on_x_error);
  Window root = DefaultRootWindow(dpy);
  Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);
  Grabber grabber(dpy);

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    int out = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execvp(options.command[0], options.command.data());
    std::perror("exec");
    _exit(127);
  }

  Window target = 0;
  double map_ms = -1, render_ms = -1, screen_ms = -1;
  int status = 0;
  bool exited = false;
  // One look at the program's window, when it is there to be seen.
  std::uint64_t last_hash = 0;
  const auto look = [&](Look& out, bool keep_snapshot) {
    XWindowAttributes attrs;
    x_failed = false;
    if (!XGetWindowAttributes(dpy, target, &attrs) || x_failed || attrs.map_state != IsViewable) return false;
    XImage* image = grabber.grab(target, attrs.width, attrs.height);
    if (!image) return false;
    out = look_at(image, options);
    if (keep_snapshot && out.rendered && !options.snapshot.empty()) write_ppm(options.snapshot, image);
    if (!options.frames.empty() && out.hash != last_hash && (out.rendered || !keep_snapshot))
      write_ppm(options.frames + "." + std::to_string(static_cast<long>(now_ms() - start)) + ".ppm", image);
    return true;
  };
  const auto gone = [&] {
    if (exited || waitpid(child, &status, WNOHANG) != child) return exited;
    return exited = true;
  };

  while (render_ms < 0) {
    if (now_ms() - start > options.timeout_ms) break;
    if (gone()) break;
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type != MapNotify || target) continue;
      if (event.xmap.override_redirect) continue;
      x_failed = false;
      long pid = window_pid(dpy, event.xmap.window, net_wm_pid);
      if (!x_failed && pid == child) {
        target = event.xmap.window;
        map_ms = now_ms() - start;
      }
    }
    Look seen;
    if (target && look(seen, true) && seen.rendered) {
      render_ms = now_ms() - start;
      last_hash = seen.hash;
      if (seen.screen) screen_ms = render_ms;
    }
    if (render_ms < 0) sleep_us(options.poll_us);
  }

  // After the render: when the picture changes, and when the first screen shows.
  double done_ms = render_ms;
  long changes = 0;
  const auto watch = [&](double until, double quiet_ms) {
    double last_change = now_ms();
    while (now_ms() < until && !gone()) {
      Look seen;
      if (look(seen, false)) {
        const double t = now_ms();
        if (seen.hash != last_hash) {
          last_hash = seen.hash;
          ++changes;
          done_ms = t - start;
          last_change = t;
        }
        if (screen_ms < 0 && seen.screen) screen_ms = t - start;
        if (quiet_ms > 0 && screen_ms >= 0 && t - last_change >= quiet_ms) return;
      }
      sleep_us(options.poll_us);
    }
  };

  double signin_ms = -1, signin_wall = 0;
  if (render_ms >= 0 && !options.sign_in.empty()) {
    // The sign-in screen, once it stands still, gets the identifier and the password as a user types them.
    watch(now_ms() + options.timeout_ms, 300);
    const auto colon = options.sign_in.find(':');
    if (screen_ms >= 0 && !gone() && colon != std::string::npos) {
      XSetInputFocus(dpy, target, RevertToParent, CurrentTime);
      type_text(dpy, options.sign_in.substr(0, colon));
      press(dpy, XK_Tab);
      type_text(dpy, options.sign_in.substr(colon + 1));
      sleep_us(100000);
      signin_wall = wall_ms();
      const double pressed = now_ms();
      press(dpy, XK_Return);
      watch(pressed + options.timeout_ms, 1500);
      signin_ms = done_ms - (pressed - start);
    }
  } else if (render_ms >= 0) {
    watch(start + render_ms + options.settle_ms, 0);
  }

  long total = 0, anon = 0, dirty = 0, ui = 0, web = 0, net = 0, other = 0;
  std::vector<int> family;
  if (render_ms >= 0) {
    family = descendants(child);
    for (int pid : family) {
      Weight w = weigh(pid);
      long kb = w.pss;
      anon += w.anon;
      dirty += w.dirty;
      std::string name = comm_of(pid);
      if (!options.smaps.empty()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream out(options.smaps + "." + name + "." + std::to_string(pid));
        out << in.rdbuf();
      }
      total += kb;
      if (pid == child)
        ui += kb;
      else if (name.starts_with("WebKitWebProces"))
        web += kb;
      else if (name.starts_with("WebKitNetworkPr"))
        net += kb;
      else
        other += kb;
    }
  } else {
    family = descendants(child);
  }

  // Leave no process behind for the next run: a lingering instance would turn the next launch into a second launch.
  if (!exited) {
    kill(child, SIGTERM);
    double asked = now_ms();
    while (waitpid(child, &status, WNOHANG) != child) {
      if (now_ms() - asked > 5000) kill(child, SIGKILL);
      sleep_us(10000);
    }
  }
  double asked = now_ms();
  for (bool any = true; any;) {
    any = false;
    for (int pid : family)
      if (pid != child && alive(pid)) {
        any = true;
        if (now_ms() - asked > 5000) kill(pid, SIGKILL);
      }
    if (any) sleep_us(10000);
  }
  grabber.release();
  XCloseDisplay(dpy);

  if (render_ms < 0) {
    std::fprintf(stderr, "bench-first-render: %s\n",
                 exited ? "the program exited before its page rendered" : "no rendered page before the timeout");
    return 1;
  }
  if (!options.sign_in.empty()) {
    if (signin_ms < 0) {
      std::fprintf(stderr, "bench-first-render: no sign-in screen to type into\n");
      return 1;
    }
    std::printf("signin_ms=%.1f at_ms=%.0f changes=%ld\n", signin_ms, signin_wall, changes);
    return 0;
  }
  std::printf(
      "map_ms=%.1f render_ms=%.1f screen_ms=%.1f done_ms=%.1f changes=%ld pss_kb=%ld ui_kb=%ld web_kb=%ld net_kb=%ld"
      " other_kb=%ld anon_kb=%ld dirty_kb=%ld procs=%zu\n",
      map_ms, render_ms, screen_ms, done_ms, changes, total, ui, web, net, other, anon, dirty, family.size());
  return 0;
}
