// Marks the declarations that libtaluvobase.so exports; everything else in the
// library is built with hidden visibility. Where a build turns visibility back
// to default (the device's cfi flags), the version script, which names the
// committed symbol list, still keeps the rest inside.
#ifndef TALUVO_EXPORT_H
#define TALUVO_EXPORT_H

// For a declaration the library exports.
#define TALUVO_EXPORT __attribute__((visibility("default")))
// For the private members of an exported class, which stay inside the library.
#define TALUVO_HIDDEN __attribute__((visibility("hidden")))

#endif
