#pragma once
// The one buffer every GM web reply is formatted into (the SSingleton<Buffer>): 5 MiB,
// allocated and zeroed once, reused by each reply, whose send copies the bytes out.
// Main thread only; no lock.

#include <cstddef>
#include <memory>

class Buffer {
  public:
    static constexpr size_t kSize = 0x500000;

    Buffer() : bytes_(new char[kSize]()) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    char* Get() { return bytes_.get(); }

  private:
    std::unique_ptr<char[]> bytes_;
};
