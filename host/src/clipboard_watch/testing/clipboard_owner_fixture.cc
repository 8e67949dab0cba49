// A CLIPBOARD owner for tests, for what xclip cannot do: offer several
// targets at once (the password-manager hint or an exclusion target next to
// the text), send a long text in INCR pieces, never answer at all, or name
// its program by WM_CLASS, on the owner window itself or, as toolkits do,
// on a client leader the owner window points to.
//
// Usage: vemtra-clipboard-owner-fixture [--incr=BYTES] [--stall]
//            [--wm-class=INSTANCE.CLASS] [--leader-class=INSTANCE.CLASS] OFFER...
//   OFFER is TARGET=VALUE, or TARGET@FILE to offer a file's content.
// Prints "ready" once it owns the selection; exits when another program
// takes the selection or on SIGTERM.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Offer {
  Atom target;
  std::string value;
};

// One INCR transfer in progress: the next piece goes out each time the
// requestor deletes the property.
struct IncrTransfer {
  std::string value;
  Atom type;
  std::size_t sent = 0;
  bool done = false;
};

class Owner {
 public:
  Owner(Display* display, std::vector<Offer> offers, std::size_t incr_piece, bool stall)
      : display_(display), offers_(std::move(offers)), incr_piece_(incr_piece), stall_(stall) {
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    incr_ = XInternAtom(display_, "INCR", False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  }

  // Names the owner window's program "INSTANCE.CLASS"; with `on_leader`,
  // on a client leader window instead.
  void name_program(const std::string& instance_dot_class, bool on_leader) {
    const std::size_t dot = instance_dot_class.find('.');
    std::string instance = instance_dot_class.substr(0, dot);
    std::string klass = dot == std::string::npos ? instance : instance_dot_class.substr(dot + 1);
    Window named = window_;
    if (on_leader) {
      named = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
      XChangeProperty(display_, window_, XInternAtom(display_, "WM_CLIENT_LEADER", False),
                      XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&named), 1);
    }
    XClassHint hint{instance.data(), klass.data()};
    XSetClassHint(display_, named, &hint);
  }

  bool take() {
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    return XGetSelectionOwner(display_, clipboard_) == window_;
  }

  void serve() {
    for (;;) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionClear) return;
      if (event.type == SelectionRequest && !stall_) answer(event.xselectionrequest);
      if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        send_next_piece(event.xproperty.window, event.xproperty.atom);
      }
    }
  }

 private:
  void answer(const XSelectionRequestEvent& request) {
    const Atom property = request.property == None ? request.target : request.property;
    bool answered = false;
    if (request.target == targets_) {
      std::vector<Atom> atoms{targets_};
      for (const Offer& offer : offers_) atoms.push_back(offer.target);
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()),
                      static_cast<int>(atoms.size()));
      answered = true;
    }
    for (const Offer& offer : offers_) {
      if (answered || offer.target != request.target) continue;
      if (incr_piece_ > 0 && offer.value.size() > incr_piece_) {
        start_incr(request.requestor, property, offer);
      } else {
        XChangeProperty(display_, request.requestor, property, offer.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offer.value.data()),
                        static_cast<int>(offer.value.size()));
      }
      answered = true;
    }
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = answered ? property : None;
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
    // An ordered marker for tests: the watcher has looked at this owner.
    char* name = XGetAtomName(display_, request.target);
    std::printf("served %s\n", name);
    std::fflush(stdout);
    XFree(name);
  }

  void start_incr(Window requestor, Atom property, const Offer& offer) {
    XSelectInput(display_, requestor, PropertyChangeMask);
    const long size = static_cast<long>(offer.value.size());
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_[{requestor, property}] = IncrTransfer{offer.value, offer.target};
  }

  void send_next_piece(Window requestor, Atom property) {
    auto it = transfers_.find({requestor, property});
    if (it == transfers_.end()) return;
    IncrTransfer& transfer = it->second;
    if (transfer.done) {
      transfers_.erase(it);
      return;
    }
    const std::size_t length = std::min(incr_piece_, transfer.value.size() - transfer.sent);
    XChangeProperty(display_, requestor, property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.value.data() + transfer.sent),
                    static_cast<int>(length));
    transfer.sent += length;
    transfer.done = length == 0;  // the empty piece ends the transfer
    XFlush(display_);
  }

  Display* display_;
  std::vector<Offer> offers_;
  std::size_t incr_piece_;
  bool stall_;
  Atom clipboard_;
  Atom targets_;
  Atom incr_;
  Window window_;
  std::map<std::pair<Window, Atom>, IncrTransfer> transfers_;
};

}  // namespace

int main(int argc, char** argv) {
  // A test that only waited for "ready" may have closed its end of stdout.
  std::signal(SIGPIPE, SIG_IGN);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  std::size_t incr_piece = 0;
  bool stall = false;
  std::string wm_class;
  std::string leader_class;
  std::vector<Offer> offers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--incr=")) {
      incr_piece = std::strtoul(arg.c_str() + 7, nullptr, 10);
      continue;
    }
    if (arg == "--stall") {
      stall = true;
      continue;
    }
    if (arg.starts_with("--wm-class=")) {
      wm_class = arg.substr(11);
      continue;
    }
    if (arg.starts_with("--leader-class=")) {
      leader_class = arg.substr(15);
      continue;
    }
    const std::size_t split = arg.find_first_of("=@");
    if (split == std::string::npos) {
      std::fprintf(stderr, "%s: expected TARGET=VALUE or TARGET@FILE, got %s\n", argv[0], argv[i]);
      return 2;
    }
    std::string value = arg.substr(split + 1);
    if (arg[split] == '@') {
      std::ifstream file(value, std::ios::binary);
      value.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    offers.push_back({XInternAtom(display, arg.substr(0, split).c_str(), False), value});
  }

  Owner owner(display, std::move(offers), incr_piece, stall);
  if (!wm_class.empty()) owner.name_program(wm_class, false);
  if (!leader_class.empty()) owner.name_program(leader_class, true);
  if (!owner.take()) {
    std::fprintf(stderr, "%s: could not take the clipboard\n", argv[0]);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  owner.serve();
  XCloseDisplay(display);
  return 0;
}
