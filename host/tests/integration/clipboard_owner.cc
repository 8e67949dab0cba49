// A clipboard owner for the integration tests: it takes the CLIPBOARD
// selection and offers a text together with extra targets, the way password
// managers mark what they copy (xclip can offer only one target at a time).
//
// Usage: vemtra-test-clipboard-owner <text> [TARGET=VALUE ...]
// Prints "owner-ready" once it owns the selection; exits when another program
// takes the selection over or on SIGTERM. Texts are small: no INCR transfers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Offer {
  Atom target;
  std::string value;
};

void answer(Display* display, const XSelectionRequestEvent& request, Atom targets_atom,
            const std::vector<Offer>& offers) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  const Atom property = request.property == None ? request.target : request.property;

  if (request.target == targets_atom) {
    std::vector<Atom> atoms{targets_atom};
    for (const Offer& offer : offers) atoms.push_back(offer.target);
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    reply.property = property;
  } else {
    for (const Offer& offer : offers) {
      if (offer.target != request.target) continue;
      XChangeProperty(display, request.requestor, property, offer.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offer.value.data()),
                      static_cast<int>(offer.value.size()));
      reply.property = property;
      break;
    }
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <text> [TARGET=VALUE ...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets_atom = XInternAtom(display, "TARGETS", False);
  std::vector<Offer> offers{{XInternAtom(display, "UTF8_STRING", False), argv[1]},
                            {XA_STRING, argv[1]}};
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    offers.push_back({XInternAtom(display, name.c_str(), False),
                      eq == std::string::npos ? "" : arg.substr(eq + 1)});
  }

  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != window) {
    std::fprintf(stderr, "%s: could not take the clipboard\n", argv[0]);
    return 1;
  }
  std::puts("owner-ready");
  std::fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) break;
    if (event.type == SelectionRequest) answer(display, event.xselectionrequest, targets_atom, offers);
  }
  XCloseDisplay(display);
  return 0;
}
