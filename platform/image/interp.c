/* Names the dynamic loader, so that the kernel can start the image as a program although it
   is linked as a shared object. The linker turns this section into the image's interpreter
   entry. */
__attribute__((section(".interp"), used)) static const char image_interp[] =
    "/lib64/ld-linux-x86-64.so.2";
