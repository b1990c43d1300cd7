#ifndef FAX2GIF_C_H
#define FAX2GIF_C_H
/* The fax2gif library for C and for other languages through C (ctypes,
   cffi, cgo, Rust, WebAssembly): the bytes of a CCITT fax TIFF file in, a
   GIF87a image of every page out, at full size and shrunk to 125/1000,
   byte for byte what the fax2gif program writes to its files. Valid C99;
   no exception leaves these functions. A converter is used by one thread
   at a time; separate converters may run at once. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fax2gif_converter fax2gif_converter; /* opaque */

enum { FAX2GIF_FULL_SIZE = 0, FAX2GIF_SMALL = 1 }; /* the two sets */
enum { FAX2GIF_OK = 0, FAX2GIF_FAILED = 1, FAX2GIF_STOPPED = 2 };

/* Receives each GIF as it is made: page counted from 1, set FULL_SIZE or
   SMALL, the bytes (valid during the call only). All full-size GIFs come
   first in page order, then all small ones, as the program writes its
   files. Answer 0 to go on, anything else stops the conversion
   (fax2gif_convert then answers FAX2GIF_STOPPED). */
typedef int (*fax2gif_gif_sink)(void* context, int page, int set, const unsigned char* gif,
                                size_t size);

/* NULL when out of memory. */
fax2gif_converter* fax2gif_converter_new(void);
/* NULL is fine. */
void fax2gif_converter_free(fax2gif_converter* converter);

/* Converts the TIFF bytes; the GIF bytes equal those of the program's
   files. Answers FAX2GIF_OK, FAX2GIF_FAILED (class and message readable
   below) or FAX2GIF_STOPPED. page_count (may be NULL) receives the number
   of pages (0 unless FAX2GIF_OK). */
int fax2gif_convert(fax2gif_converter* converter, const unsigned char* tiff, size_t size,
                    fax2gif_gif_sink sink, void* context, int* page_count);

/* The last failure's class name ("EReadError", "EOutOfMemory", ...) and
   message, as the program's failure report prints them (the message with
   its full stop, "Stream-Read-Fehler."; control characters as "?"); ""
   after a success. Valid until the next call with the converter. */
const char* fax2gif_error_class(const fax2gif_converter* converter);
const char* fax2gif_error_message(const fax2gif_converter* converter);

/* The name the program gives page `page` (from 1) of a file of page_count
   pages under OUTPUT pattern `pattern`, for set FULL_SIZE or SMALL. Writes
   it with a terminating NUL when it fits capacity; *length (may be NULL)
   receives its length without the NUL; a name that does not fit is not
   written, and the answer is still FAX2GIF_OK. Answers FAX2GIF_OK, or
   FAX2GIF_FAILED (e.g. EConvertError for a bad pattern) with the class and
   message set. */
int fax2gif_file_name(fax2gif_converter* converter, const char* pattern, int page_count, int page,
                      int set, char* buffer, size_t capacity, size_t* length);

/* The library's version, "MAJOR.MINOR.PATCH". */
const char* fax2gif_version(void);

#ifdef __cplusplus
}
#endif

#endif /* FAX2GIF_C_H */
