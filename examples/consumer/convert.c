/* fax2gif-convert-c: writes the GIF files that the fax2gif program writes,
   through the fax2gif library's C interface, each as it is made.
     fax2gif-convert-c INPUT.tif OUTPUT.gif */

#include <fax2gif/fax2gif_c.h>
#include <stdio.h>
#include <stdlib.h>

struct output {
    fax2gif_converter* converter;
    const char* pattern;
    int pages;
};

/* Writes one GIF under the program's name for it; non-zero stops. */
static int write_gif(void* context, int page, int set, const unsigned char* gif, size_t size) {
    struct output* out = context;
    char name[4096];
    size_t length;
    if (fax2gif_file_name(out->converter, out->pattern, out->pages, page, set, name, sizeof name,
                          &length) != FAX2GIF_OK ||
        length >= sizeof name)
        return 1;
    FILE* f = fopen(name, "wb");
    int failed = f == NULL || fwrite(gif, 1, size, f) != size;
    if (f != NULL && fclose(f) != 0) failed = 1;
    return failed;
}

/* The whole file in memory; NULL when it cannot be read. */
static unsigned char* read_all(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* data = NULL;
    size_t capacity = 0;
    *size = 0;
    if (f == NULL) return NULL;
    for (;;) {
        if (*size == capacity) {
            unsigned char* grown = realloc(data, capacity = capacity ? 2 * capacity : 65536);
            if (grown == NULL) break;
            data = grown;
        }
        size_t n = fread(data + *size, 1, capacity - *size, f);
        if (n == 0) break;
        *size += n;
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fax2gif-convert-c INPUT.tif OUTPUT.gif\n");
        return 2;
    }
    size_t size;
    unsigned char* tiff = read_all(argv[1], &size);
    struct output out = {fax2gif_converter_new(), argv[2], 0};
    if (tiff == NULL || out.converter == NULL) return 1;
    /* The names depend on the page count: a first run without a sink
       counts the pages. */
    int status = fax2gif_convert(out.converter, tiff, size, NULL, NULL, &out.pages);
    if (status == FAX2GIF_OK)
        status = fax2gif_convert(out.converter, tiff, size, write_gif, &out, NULL);
    if (status == FAX2GIF_FAILED)
        printf("%s: %s\n", fax2gif_error_class(out.converter),
               fax2gif_error_message(out.converter));
    fax2gif_converter_free(out.converter);
    free(tiff);
    return status == FAX2GIF_OK ? 0 : 1;
}
