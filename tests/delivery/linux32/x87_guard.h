// Compiled into every file of the emulated 32-bit build.
//
// 32-bit code passes through the x87 unit even when it computes with SSE2: to return a double, to convert a 64-bit
// integer, and inside the mathematical library. In the MMX state a real processor makes a NaN of that, but the emulator
// computes correctly. So each instruction that takes a result out of the unit is made to trap in the MMX state, which
// shows in the tag of register 0: otherwise only an eighth value on the stack would use that register.
#pragma once

// The segment prefix changes nothing, but keeps the macro from calling itself.
asm(R"(
    .irp store, fstps, fstpl, fstpt, fistpl, fistpq, fistpll
    .macro \store destination:vararg
        pushfl
        subl $28, %esp
        fnstenv (%esp)
        fldenv (%esp)
        notb 8(%esp)
        testb $3, 8(%esp)
        jz . + 4
        ud2
        addl $28, %esp
        popfl
        ds \store \destination
    .endm
    .endr
)");
