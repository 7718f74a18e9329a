# 32-bit Linux, with the native compiler. Programs run under QEMU, since not every kernel executes them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc -m32)
set(CMAKE_CXX_COMPILER g++ -m32)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
