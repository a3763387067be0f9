#pragma once

#include <sqlite3.h>

// A file layer for SQLite that passes every operation on to the layer that
// was the default when it was made, for the tests that watch or change one
// of them (the syncs of a file). Plain C++ and SQLite only: the program
// loads one through a preloaded library.
namespace SqlitePassThrough {

// How the record of each file of such a layer begins: the layer's own file,
// then the real one, which lives right behind the whole record.
struct File
{
    sqlite3_file base;
    sqlite3_file* real;
};

inline sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

// The layer: registered as `vfs`, passing on to `real`.
struct Layer
{
    sqlite3_vfs vfs;
    sqlite3_vfs* real = nullptr;
};

using OpenFunction = int (*)(sqlite3_vfs*, sqlite3_filename, sqlite3_file*, int, int*);
using RemoveFunction = int (*)(sqlite3_vfs*, const char*, int);

// Makes `layer` a layer named `name` over the default layer of now, whose
// files have records of `recordBytes` (beginning with a File). Its files are
// opened by `open` (through openReal()), removed by `remove` when given;
// everything else is the real layer's. Not registered yet.
void makeLayer(Layer& layer, const char* name, int recordBytes, OpenFunction open,
               RemoveFunction remove = nullptr);

// The real layer behind the layer `vfs`.
inline sqlite3_vfs* realOf(sqlite3_vfs* vfs)
{
    return reinterpret_cast<Layer*>(vfs)->real;
}

// For an `open`: opens the real file behind `f`'s record and gives `f` the
// methods `methods`, or none when the real layer could not open it (SQLite
// then does not close it). Answers the real open's result.
int openReal(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags,
             const sqlite3_io_methods* methods);

// Methods that pass every operation on to the real file, but `sync` and,
// when given, `close`, which reach it through realOf().
sqlite3_io_methods methods(int (*sync)(sqlite3_file*, int), int (*close)(sqlite3_file*) = nullptr);

} // namespace SqlitePassThrough
