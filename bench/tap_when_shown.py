#!/usr/bin/env python3
"""Taps the screen the moment the game shows its first picture: a player who taps the splash at
once. The tap goes through the X server (XTest), so the game meets it as any mouse press.

    python3 bench/tap_when_shown.py [TIMEOUT_S]     (DISPLAY must be set; exits 1 on timeout)
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def shown(display, root):
    """A window is under the pointer and the pixel there is no longer black (its first frame)."""
    root_ret, child = ctypes.c_ulong(), ctypes.c_ulong()
    rx, ry, wx, wy = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    mask = ctypes.c_uint()
    x11.XQueryPointer(display, root, ctypes.byref(root_ret), ctypes.byref(child), ctypes.byref(rx),
                      ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
    if not child.value:
        return False
    image = x11.XGetImage(display, root, rx.value, ry.value, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
    return bool(image) and x11.XGetPixel(image, 0, 0) & 0xFFFFFF != 0  # a few bytes per look are not freed


def main():
    timeout = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    display = None
    deadline = time.monotonic() + timeout
    while display is None and time.monotonic() < deadline:  # the server may still be starting
        display = x11.XOpenDisplay(None) or None
        if display is None:
            time.sleep(0.005)
    if display is None:
        return 1
    root = x11.XDefaultRootWindow(display)
    while not shown(display, root):
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.002)
    # A short press, as a finger's: down, 40 ms, up.
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x11.XFlush(display)
    time.sleep(0.04)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
