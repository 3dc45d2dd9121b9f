#pragma once
// A growable byte buffer with a message id: one zero-filled block of 8,192 bytes while
// the data fits, a block of exactly the data's size beyond that. A plain value: one
// thread at a time, no lock.

#include <cstdint>

namespace Talvik {

class SBuffer {
  public:
    static constexpr unsigned int kBlock = 8192;

    SBuffer() = default;
    ~SBuffer() { Clear(); }
    SBuffer(const SBuffer& other);
    SBuffer& operator=(const SBuffer& other);

    void Clear();
    // Appends n bytes; nothing for null bytes or n 0. A length that would pass 4 GiB
    // is a programming error (assertion).
    void Append(const void* bytes, unsigned int n);

    char* GetData() const { return data_; }
    unsigned int GetLength() const { return length_; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }

  private:
    void CopyFrom(const SBuffer& other);

    char* data_ = nullptr;
    unsigned int length_ = 0;
    int id_ = 0;
};

}  // namespace Talvik
