#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What proves that a file on the disk is the one the program wrote, kept in
// the "md5" field of its part (the save state) and of its files-on-disk
// record, as text. Two forms:
// - the whole file's MD5, 32 hexadecimal digits: what older stores hold,
//   what a digest computed as the bytes were written in order gives, and
//   what a PAR2 set holds of its files;
// - its CRC-32 with its size, "crc32:<8 hexadecimal digits>:<bytes>": what
//   the writes of a file's articles give whatever their order (each
//   article's CRC-32 combined by its offset), without reading the file.
// Neither is taken for the other: an MD5 is compared only with an MD5 (a
// proof of the second form is no MD5, whatever the reader of the field).
// Checking a file reads it once and computes whichever the proof is.
class WrittenFileProof
{
public:
    enum class Kind { None, Md5, Crc32 };
    enum class Check {
        Proven,     // the file is what the proof says
        NotProven,  // it is not
        Unreadable, // it cannot be read (or there is no proof)
    };

    WrittenFileProof() = default;
    // The text as a field holds it; no proof when it is neither form.
    static WrittenFileProof fromText(const QString& text);
    static WrittenFileProof ofMd5(const QString& hex);
    static WrittenFileProof ofCrc32(std::uint32_t crc, qint64 size);

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::None; }
    // The form the fields keep; empty for no proof.
    QString text() const;
    // Whether `text` is a whole-file MD5 (not the CRC-32 form).
    static bool isMd5(const QString& text);

    // Reads the file at `path` once; stops (Unreadable) as soon as
    // `stop` says so, between blocks.
    Check check(const QString& path, const std::function<bool()>& stop = {}) const;

    bool operator==(const WrittenFileProof& other) const;

private:
    Kind kind_ = Kind::None;
    QString md5_; // lower case
    std::uint32_t crc_ = 0;
    qint64 size_ = 0;
};
