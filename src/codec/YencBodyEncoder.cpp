/*
 * Picks which yEnc body kernel runs on this processor and routes encoding through it. cpuHas
 * probes processor features, and dispatch() builds, once per process, the list of runnable paths
 * and the preferred kernel. encode then calls that kernel, and finish closes the last line. The
 * scalar path is always listed, and it is used both when no vector path qualifies and when a
 * caller names a path the processor lacks.
 */
#include "codec/YencBodyEncoder.h"

#include "codec/YencBodyEncoderKernels.h"

namespace {

bool cpuHas(YencBodyEncoder::Path path)
{
    // This initializes the compiler's CPU data, so the feature probes below are valid even when
    // called during static initialization.
    __builtin_cpu_init();
    switch (path) {
    case YencBodyEncoder::Path::Scalar:
        return true;
    case YencBodyEncoder::Path::Avx2:
        // POPCNT is also required because the vector kernels are compiled for it as well as for
        // their vector extension.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case YencBodyEncoder::Path::Avx512Bw:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("popcnt");
    case YencBodyEncoder::Path::Avx512Vbmi2:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
    }
    return false;
}

using Kernel = uint8_t* (*)(const uint8_t*, size_t, uint8_t*, int&);

uint8_t* scalarKernel(const uint8_t* in, size_t n, uint8_t* o, int& col)
{
    return yenc_kernels::encodeScalar(in, n, o, col);
}

Kernel kernelFor(YencBodyEncoder::Path path)
{
    switch (path) {
    case YencBodyEncoder::Path::Avx2:
        return yenc_kernels::encodeAvx2;
    case YencBodyEncoder::Path::Avx512Bw:
        return yenc_kernels::encodeAvx512Bw;
    case YencBodyEncoder::Path::Avx512Vbmi2:
        return yenc_kernels::encodeAvx512Vbmi2;
    case YencBodyEncoder::Path::Scalar:
        break;
    }
    return scalarKernel;
}

struct Dispatch
{
    QList<YencBodyEncoder::Path> supported;
    YencBodyEncoder::Path best = YencBodyEncoder::Path::Scalar;
    Kernel bestKernel = scalarKernel;
};

const Dispatch& dispatch()
{
    // A function-local static is initialized exactly once, even with concurrent first calls. After
    // that every call reads the same table.
    static const Dispatch d = [] {
        Dispatch r;
        for (auto p : {YencBodyEncoder::Path::Scalar, YencBodyEncoder::Path::Avx2,
                       YencBodyEncoder::Path::Avx512Bw, YencBodyEncoder::Path::Avx512Vbmi2}) {
            if (cpuHas(p)) r.supported.append(p);
        }
        // The byte-expanding path where there is one; otherwise AVX2, whose
        // 256-bit steps run as fast as AVX-512BW's shuffles on the
        // processors that lack VBMI2.
        if (r.supported.contains(YencBodyEncoder::Path::Avx512Vbmi2))
            r.best = YencBodyEncoder::Path::Avx512Vbmi2;
        else if (r.supported.contains(YencBodyEncoder::Path::Avx2))
            r.best = YencBodyEncoder::Path::Avx2;
        r.bestKernel = kernelFor(r.best);
        return r;
    }();
    return d;
}

} // namespace

QList<YencBodyEncoder::Path> YencBodyEncoder::supportedPaths()
{
    return dispatch().supported;
}

YencBodyEncoder::Path YencBodyEncoder::bestPath()
{
    return dispatch().best;
}

const char* YencBodyEncoder::pathName(Path path)
{
    switch (path) {
    case Path::Scalar:
        return "scalar";
    case Path::Avx2:
        return "AVX2";
    case Path::Avx512Bw:
        return "AVX-512BW";
    case Path::Avx512Vbmi2:
        return "AVX-512 VBMI2";
    }
    return "?";
}

size_t YencBodyEncoder::maxEncodedSize(size_t n)
{
    // Every byte escaped, a line end per 64 input bytes and one more, and
    // the room a vector step writes past its characters.
    return 2 * n + 2 * (n / 64 + 2) + 256;
}

size_t YencBodyEncoder::encode(const uint8_t* in, size_t n, uint8_t* out, int& column)
{
    // The kernel returns the end of what it wrote, so the difference from `out` is the byte count.
    return size_t(dispatch().bestKernel(in, n, out, column) - out);
}

size_t YencBodyEncoder::encode(Path path, const uint8_t* in, size_t n, uint8_t* out, int& column)
{
    // A path the processor lacks would fault; the scalar one gives the same
    // bytes.
    const Kernel k = dispatch().supported.contains(path) ? kernelFor(path) : scalarKernel;
    return size_t(k(in, n, out, column) - out);
}

size_t YencBodyEncoder::finish(uint8_t* out, int& column)
{
    // Column 0 means the last line has already ended, or nothing was written. No empty line is
    // added, and `out` needs 2 bytes of room only when a line is open.
    if (column == 0) return 0;
    out[0] = '\r';
    out[1] = '\n';
    column = 0;
    return 2;
}
