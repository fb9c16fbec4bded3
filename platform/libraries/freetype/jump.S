/* fw_ft_setjmp / fw_ft_longjmp (System V x86-64): the rasteriser's way out of an
   overflowing outline. The buffer keeps the callee-saved registers, the stack pointer
   and the return address. */
    .text
    .globl fw_ft_setjmp
    .type fw_ft_setjmp, @function
fw_ft_setjmp:
    movq %rbx, 0(%rdi)
    movq %rbp, 8(%rdi)
    movq %r12, 16(%rdi)
    movq %r13, 24(%rdi)
    movq %r14, 32(%rdi)
    movq %r15, 40(%rdi)
    leaq 8(%rsp), %rax
    movq %rax, 48(%rdi)
    movq (%rsp), %rax
    movq %rax, 56(%rdi)
    xorl %eax, %eax
    ret

    .globl fw_ft_longjmp
    .type fw_ft_longjmp, @function
fw_ft_longjmp:
    movl %esi, %eax
    testl %eax, %eax
    jnz 1f
    incl %eax
1:
    movq 0(%rdi), %rbx
    movq 8(%rdi), %rbp
    movq 16(%rdi), %r12
    movq 24(%rdi), %r13
    movq 32(%rdi), %r14
    movq 40(%rdi), %r15
    movq 48(%rdi), %rsp
    jmpq *56(%rdi)
    .section .note.GNU-stack,"",@progbits
