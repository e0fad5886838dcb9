/* Names the dynamic loader, so that the kernel can start the image as a program although it
   is linked as a shared object. The linker turns this section into the image's interpreter
   entry. The build takes the loader's path from a program linked by the same toolchain. */
#ifndef KIT_PROGRAM_INTERPRETER
#error "KIT_PROGRAM_INTERPRETER must name the dynamic loader"
#endif
__attribute__((section(".interp"), used)) static const char image_interp[] =
    KIT_PROGRAM_INTERPRETER;
