#pragma once

// This program has its own operator new, and stands between the library and malloc, calloc and the start of a thread.
// Each of these is a request, which a shortage can refuse.
namespace trelvideo::test {

// While it exists, the request with this number, counted from 0 over all threads, is refused. A lasting shortage
// refuses all later ones too.
class Shortage {
public:
    Shortage(int refused_request, bool lasting);
    ~Shortage();

    Shortage(const Shortage&) = delete;
    Shortage& operator=(const Shortage&) = delete;

    bool has_struck() const;
};

// While it exists, the requests of its thread are neither counted nor refused: they are the host's own.
class Exemption {
public:
    Exemption();
    ~Exemption();
};

// What the program has taken and not given back.
struct Holdings {
    int blocks;
    int threads;  // started and not joined
};

Holdings current_holdings();

}  // namespace trelvideo::test
