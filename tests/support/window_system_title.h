#pragma once
// The title the window system shows for a window: its _NET_WM_NAME property
// as Qt wrote it (after Qt's own formatting of the window's title). For real
// windows under X only (the "xvfb" tests).
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavo::test {

inline QString WindowSystemTitle(const QWidget& widget) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !widget.windowHandle()) return "<no X window>";
  xcb_connection_t* c = x11->connection();
  const auto atom = [c](const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  };
  // Asked on Qt's own connection, so after every change Qt has sent.
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c,
                             xcb_get_property(c, 0, xcb_window_t(widget.windowHandle()->winId()),
                                              atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
                             nullptr),
      &std::free);
  if (!reply) return "<no reply>";
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
}

}  // namespace tavo::test
