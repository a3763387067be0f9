#pragma once

#include <QString>

#include <utility>

// The stores in a folder that has a small file system of its own, made as a
// copied or restored folder on a full disk leaves them: this process lets go
// of each, no index of a store's log ("-shm") lies beside it, and the disk is
// full to its last byte. None can be read until makeRoom().
class UnreadableStores
{
public:
    explicit UnreadableStores(QString folder) : folder_(std::move(folder)) {}

    // Answers whether the disk is full.
    bool make() const;
    // Answers whether the room the disk lacked is back.
    bool makeRoom() const;

private:
    QString filler() const;
    QString folder_;
};
