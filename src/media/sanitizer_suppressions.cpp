// Linked into every program and test; read only by the thread sanitizer.
//
// The FFmpeg libraries are not built with the sanitizer: their worker threads
// synchronise through code it cannot see, so accesses they make look
// unordered. Qt, its platform libraries and SDL's device threads are in the
// same position. Races between the program's own threads stay reported.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\nrace:libQt6DBus.so\nrace:libQt6XcbQpa.so\n"
         "race:libglib-2.0.so\nrace:libdbus-1.so\nrace:libxcb.so\nrace:libX11.so\nrace:libSDL2-2.0.so\n"
         "race:libfontconfig.so\nrace:libfreetype.so\n"
         "race:libavcodec.so\nrace:libavutil.so\nrace:libavformat.so\nrace:libavfilter.so\nrace:libswscale.so\nrace:libswresample.so\nrace:libx264.so\ndeadlock:libavcodec.so\nmutex:libavcodec.so\ndeadlock:libavutil.so\nmutex:libavutil.so\ndeadlock:libavformat.so\nmutex:libavformat.so\ndeadlock:libavfilter.so\nmutex:libavfilter.so\ndeadlock:libswscale.so\nmutex:libswscale.so\ndeadlock:libswresample.so\nmutex:libswresample.so\n";
}

// libvorbisenc keeps a small setup block it never frees when an encoder is
// made for some rate and channel combinations; libdbus keeps a buffer of the
// session bus connection Qt's X11 platform opens. The libraries', not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisenc.so\nleak:libdbus-1.so\n"; }
