#pragma once

/*
    FFmpeg's libraries, loaded when the first FFmpeg call is made rather
    than when the framework is. libavformat alone brings in about a hundred
    shared libraries of its own (network protocols, video codecs); a
    program that never opens an MPEG-4 or CAF file should not pay for them
    at start-up. The framework therefore does not link FFmpeg: every FFmpeg
    function it calls is defined in ZEPFFmpegLibrary.cpp as a small
    forwarder, hidden inside the framework, that calls the loaded
    library's function.

    Any thread.
*/
class ZEPFFmpegLibrary
{
public:
    // The address of FFmpeg's function NAME. Loads libavutil, libavcodec
    // and libavformat (the major versions the framework was compiled
    // against) the first time; a library or function that cannot be
    // loaded ends the program with a message that names it, since FFmpeg
    // is a dependency every installation has.
    static void *function(const char *name);

    // Whether the libraries have been loaded.
    static bool isLoaded() noexcept;
};
