/* The floating-point rounding mode as the C++ runtime in the kits' library asks for it: its
   conversions of long doubles (std::from_chars, std::to_chars) read the mode, set
   round-to-nearest and put the caller's mode back. They are the runtime's only calls of libm
   that the C library lacks, so with them here no program of the kits loads libm
   (cmake/CxxRuntime.cmake). They do what libm's do on x86-64, in the x87 control word and the
   SSE control register both, and are hidden: whoever else calls them gets libm's own. */
#include <fenv.h>

__attribute__((visibility("hidden"))) int fegetround(void)
{
    unsigned short control;
    __asm__("fnstcw %0" : "=m"(control));
    return control & (FE_TONEAREST | FE_DOWNWARD | FE_UPWARD | FE_TOWARDZERO);
}

__attribute__((visibility("hidden"))) int fesetround(int mode)
{
    const int modes = FE_TONEAREST | FE_DOWNWARD | FE_UPWARD | FE_TOWARDZERO;
    if ((mode & ~modes) != 0)
        return 1;
    unsigned short control;
    __asm__("fnstcw %0" : "=m"(control));
    control = (unsigned short)((control & ~modes) | mode);
    __asm__("fldcw %0" : : "m"(control));
    /* The SSE control register keeps the mode three bits higher. */
    unsigned int sse;
    __asm__("stmxcsr %0" : "=m"(sse));
    sse = (sse & ~((unsigned int)modes << 3)) | ((unsigned int)mode << 3);
    __asm__("ldmxcsr %0" : : "m"(sse));
    return 0;
}
