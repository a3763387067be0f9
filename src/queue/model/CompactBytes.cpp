/*
 * Keeps a byte string in one malloc'd block: the first sizeof(qsizetype) bytes hold the length,
 * and the bytes follow. A null pointer is the only form of the empty string.
 */
#include "queue/model/CompactBytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

CompactBytes::CompactBytes(QByteArrayView bytes)
{
    assign(bytes);
}

CompactBytes::CompactBytes(const CompactBytes& other)
{
    assign(other.view());
}

CompactBytes& CompactBytes::operator=(const CompactBytes& other)
{
    if (this != &other) assign(other.view());
    return *this;
}

CompactBytes& CompactBytes::operator=(CompactBytes&& other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        other.data_ = nullptr;
    }
    return *this;
}

CompactBytes::~CompactBytes()
{
    std::free(data_);
}

qsizetype CompactBytes::size() const
{
    if (!data_) return 0;
    qsizetype length;
    // The length is copied out with memcpy because the block holds it as raw bytes at a char
    // pointer.
    std::memcpy(&length, data_, sizeof length);
    return length;
}

QByteArrayView CompactBytes::view() const
{
    if (!data_) return {};
    return QByteArrayView(data_ + sizeof(qsizetype), size());
}

void CompactBytes::assign(QByteArrayView bytes)
{
    // Empty input frees the block rather than keeping a zero-length one, so null stays the only
    // empty form.
    if (bytes.isEmpty()) {
        clear();
        return;
    }
    const qsizetype length = bytes.size();
    char* block = static_cast<char*>(std::malloc(sizeof length + size_t(length)));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + sizeof length, bytes.data(), size_t(length));
    // The old block is freed only after the new one is filled. A failed malloc then leaves the
    // value as it was, and `bytes` may even view the old block.
    std::free(data_);
    data_ = block;
}

void CompactBytes::clear()
{
    std::free(data_);
    data_ = nullptr;
}
