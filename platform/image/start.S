// Entry point of an image started as a program. The kernel enters here with argc, argv and
// envp on the stack and the loader's clean-up routine in %rdx. They go to the C library's
// start-up together with the image's main, as a program's own start file passes them, so the
// C library initialises itself, runs the image's static constructors and calls main. When the
// image is loaded as an add-on this code never runs.

    .text
    .globl image_start
    .hidden image_start
    .type image_start, @function
image_start:
    .cfi_startproc
    .cfi_undefined rip              // The outermost frame: there is no caller to unwind to.
    xor %ebp, %ebp
    mov %rdx, %r9                   // rtld_fini
    pop %rsi                        // argc
    mov %rsp, %rdx                  // argv
    and $-16, %rsp
    push %rax                       // Keeps the stack 16-byte aligned at the call.
    push %rsp                       // stack_end
    xor %r8d, %r8d                  // No init or fini routine: the C library runs the
    xor %ecx, %ecx                  // initialisers that the image's dynamic section lists.
    mov main@GOTPCREL(%rip), %rdi
    call *__libc_start_main@GOTPCREL(%rip)
    hlt                             // __libc_start_main never returns.
    .cfi_endproc
    .size image_start, . - image_start

    .section .note.GNU-stack, "", @progbits
