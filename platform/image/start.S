// Entry point of an image started as a program. The kernel enters here with the stack
// holding argc, argv and envp, and %rdx holding the loader's clean-up routine; this hands
// them to the C library's start-up together with the image's main, as a program's own start
// file would, so the C library initialises itself and runs the image's static constructors.
// When the image is loaded as an add-on this code never runs.

    .text
    .globl image_start
    .hidden image_start
    .type image_start, @function
image_start:
    .cfi_startproc
    .cfi_undefined rip
    xor %ebp, %ebp                  // The outermost frame has no caller.
    mov %rdx, %r9                   // rtld_fini
    pop %rsi                        // argc
    mov %rsp, %rdx                  // argv
    and $-16, %rsp
    push %rax                       // Keeps the stack 16-byte aligned at the call.
    push %rsp                       // stack_end
    xor %r8d, %r8d                  // fini: the C library runs the image's own
    xor %ecx, %ecx                  // init: initialisers from its dynamic section.
    mov main@GOTPCREL(%rip), %rdi
    call *__libc_start_main@GOTPCREL(%rip)
    hlt                             // __libc_start_main never returns.
    .cfi_endproc
    .size image_start, . - image_start

    .section .note.GNU-stack, "", @progbits
