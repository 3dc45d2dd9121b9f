/*
 * Gives SBuffer its deep copy and its growth. A copy owns its own block: a zero-filled one of at
 * least kBlock bytes, or one of exactly the data's length when the data is longer. Append fills
 * the first block in place; past it, each call allocates a block of exactly the new total and
 * copies the old bytes over. Clear frees the block and zeroes the length and the id.
 */
#include "framework/runtime/net/s_buffer.h"

#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

SBuffer::SBuffer(const SBuffer& other) {
    CopyFrom(other);
}

SBuffer& SBuffer::operator=(const SBuffer& other) {
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

void SBuffer::CopyFrom(const SBuffer& other) {
    if (other.data_ != nullptr) {
        // A copy of 100 bytes gets a full 8,192-byte block, so later Appends fill it in place; a
        // copy of 9,000 bytes gets exactly 9,000.
        const unsigned int size = other.length_ <= kBlock ? kBlock : other.length_;
        data_ = new char[size]();
        std::memcpy(data_, other.data_, other.length_);
    }
    length_ = other.length_;
    id_ = other.id_;
}

void SBuffer::Clear() {
    delete[] data_;
    data_ = nullptr;
    length_ = 0;
    id_ = 0;
}

void SBuffer::Append(const void* bytes, unsigned int n) {
    if (bytes == nullptr || n == 0) {
        return;
    }
    // Compared without adding, so the sum can never wrap.
    if (n > 0xFFFFFFFFu - length_) {
        SSingleton<PrintSys>::Instance()->SASSERT("SBuffer::Append 参数错误:长度溢出");
    }
    const unsigned int total = length_ + n;
    if (total <= kBlock) {
        if (data_ == nullptr) {
            data_ = new char[kBlock]();
        }
        std::memcpy(data_ + length_, bytes, n);
    } else {
        char* grown = new char[total];
        if (length_ != 0) {
            std::memcpy(grown, data_, length_);
        }
        std::memcpy(grown + length_, bytes, n);
        delete[] data_;
        data_ = grown;
    }
    length_ = total;
}

}  // namespace Talvik
