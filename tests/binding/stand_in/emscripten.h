// The few Emscripten declarations the page's binding uses, for building it for the host:
// its functions are plain C functions there, and the JavaScript it would call does nothing.
#pragma once

#define EMSCRIPTEN_KEEPALIVE
#define EM_JS(result, name, parameters, ...)                                                       \
    result name parameters {}
