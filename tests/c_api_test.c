/* The C interface, compiled as C: every TIFF file of the given folders is
   converted by the program and through the C interface, and both must
   agree, the GIF bytes of every file or the failure's class and message.
   Then the failures, stops and names the interface reports itself.
     c_api_test PROGRAM FOLDER...
   The folder that $FAX_CORPUS (else $FAX2GIF_TEST_CORPUS) names is
   checked too; the test says so when there is none. */

#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <fax2gif/fax2gif_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/* Runs the program and the C interface on the same TIFF input and counts each difference between
   them. For each file the program writes its GIFs into a fresh folder first; the interface then
   converts the same bytes and passes its images to a sink that compares them with those files.
   Fixed tables and the example file cover bad input, stops and output names. One converter serves
   the whole run, so texts left over from an earlier failure would show up in later checks. A
   difference does not end the run: it raises this counter, which decides the exit code. */
static int failures = 0;

static void fail(const char* what, const char* detail) {
    printf("FAILED: %s: %s\n", what, detail);
    ++failures;
}

/* The caller owns data and frees it. NULL means the file could not be opened, while an empty file
   gives a buffer with size 0. */
struct bytes {
    unsigned char* data;
    size_t size;
};

/* Reads until fread returns nothing, doubling the buffer from 65536 bytes. A file of exactly 65536
   bytes grows it to 131072 before the read that finds the end. */
static struct bytes read_file(const char* path) {
    struct bytes b = {NULL, 0};
    FILE* f = fopen(path, "rb");
    size_t capacity = 0;
    if (f == NULL) return b;
    for (;;) {
        /* Growing before reading keeps the request at one byte or more, so a result of 0 cannot
           come from a full buffer. */
        if (b.size == capacity) {
            capacity = capacity ? 2 * capacity : 65536;
            b.data = realloc(b.data, capacity);
            if (b.data == NULL) abort();
        }
        size_t n = fread(b.data + b.size, 1, capacity - b.size, f);
        if (n == 0) break;
        b.size += n;
    }
    fclose(f);
    return b;
}

/* Runs the program on input with output pattern pattern; answers its exit
   code and leaves what it printed in report. */
static int run_program(const char* program, const char* input, const char* pattern, char* report,
                       size_t capacity) {
    int out[2];
    if (pipe(out) != 0) abort();
    pid_t child = fork();
    if (child == 0) {
        /* Once standard output refers to the pipe, both original descriptors are surplus in the
           child and are closed before the program starts. */
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(program, program, input, pattern, (char*)NULL);
        /* Reached only when execl fails. _exit leaves the stdio buffer copied by fork unflushed,
           so lines the parent has yet to print do not appear twice. */
        _exit(127);
    }
    /* The parent must give up its write end, or read would never report the end of the output and
       the loop below would hang. */
    close(out[1]);
    size_t done = 0;
    ssize_t n;
    /* One byte stays reserved for the terminator. Reading comes before waitpid because a child
       that fills the pipe would block while the parent waits for it to end. */
    while (done + 1 < capacity && (n = read(out[0], report + done, capacity - 1 - done)) > 0)
        done += (size_t)n;
    report[done] = '\0';
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    /* A child ended by a signal has no exit code; 128 stands in for it and, not being 0, counts as
       a failed run. */
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

/* What the interface hands the sink: checked against the program's files. */
struct expected {
    /* A converter of its own, because the sink asks for names while the converter under test is
       still inside fax2gif_convert. */
    fax2gif_converter* names;
    const char* pattern;
    /* Taken from the files the program left in the folder, not from the interface, so that it can
       serve as the reference. */
    int page_count;
    int gifs;
    /* The set and page the next image must have. For three pages the order is full size 1, 2, 3,
       then small 1, 2, 3. */
    int next_set;
    int next_page;
    const char* input;
    int compare; /* the program wrote every file */
};

/* The sink given to fax2gif_convert. It returns 0 even after a mismatch, so the conversion goes on
   and later images are checked too. */
static int compare_with_file(void* context, int page, int set, const unsigned char* gif,
                             size_t size) {
    struct expected* e = context;
    char name[4096], detail[4200];
    snprintf(detail, sizeof detail, "%s page %d set %d", e->input, page, set);
    if (set != e->next_set || page != e->next_page) fail("GIF out of order", detail);
    /* Continues from the page that actually came, so one skipped page is reported once and not
       again for each page after it. */
    e->next_page = page + 1;
    /* The last full-size page switches the expectation to the small set, which starts again at
       page 1. */
    if (set == FAX2GIF_FULL_SIZE && page == e->page_count) {
        e->next_set = FAX2GIF_SMALL;
        e->next_page = 1;
    }
    ++e->gifs;
    /* After a failed run of the program its files are no reference, so only the order and the
       number of images are tracked. */
    if (!e->compare) return 0;
    if (fax2gif_file_name(e->names, e->pattern, e->page_count, page, set, name, sizeof name,
                          NULL) != FAX2GIF_OK) {
        fail("no name for a page", detail);
        return 0;
    }
    struct bytes file = read_file(name);
    /* The sizes are compared before memcmp, which therefore never reads past the end of the
       shorter buffer. */
    if (file.data == NULL || file.size != size || memcmp(file.data, gif, size) != 0)
        fail("GIF unlike the program's file", detail);
    free(file.data);
    return 0;
}

/* The pages of a folder that holds a run's two files of each page. */
static int count_gifs(const char* dir) {
    /* Names starting with a dot are skipped, which leaves out "." and "..". Six files, for
       example, make three pages. */
    int count = 0;
    DIR* d = opendir(dir);
    struct dirent* entry;
    if (d == NULL) return 0;
    while ((entry = readdir(d)) != NULL)
        if (entry->d_name[0] != '.') ++count;
    closedir(d);
    return count / 2;
}

/* rmdir removes only an empty folder, so the files go first. Entries are deleted with unlink,
   which suits the flat folder a run writes. */
static void remove_folder(const char* dir) {
    DIR* d = opendir(dir);
    struct dirent* entry;
    char path[4096];
    if (d == NULL) return;
    while ((entry = readdir(d)) != NULL) {
        if (entry->d_name[0] == '.') continue;
        snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
        unlink(path);
    }
    closedir(d);
    rmdir(dir);
}

/* The class and the message of a report's two lines. */
static void expect_report(fax2gif_converter* c, const char* report, const char* input) {
    char expected[4096];
    /* Only the start of the first line is compared; what the program prints after "in Modul " is
       left unchecked. */
    snprintf(expected, sizeof expected, "Exception %s in Modul ", fax2gif_error_class(c));
    if (strncmp(report, expected, strlen(expected)) != 0) fail("another failure class", input);
    const char* message = strchr(report, '\n');
    const char* mine = fax2gif_error_message(c);
    size_t length = strlen(mine);
    /* The second line must be the message, one line break and nothing more. The strncmp has to
       come first: only when it matches is message + 1 + length known to lie within the report. */
    if (message == NULL || strncmp(message + 1, mine, length) != 0 ||
        strcmp(message + 1 + length, "\n") != 0)
        fail("another failure message", input);
}

/* The program has to run before the conversion, since both the page count and the sink's
   comparison depend on the files it leaves in the folder. */
static void check_file(fax2gif_converter* c, const char* program, const char* input) {
    /* dir must be a writable array, because mkdtemp replaces the X characters in place. */
    char dir[] = "/tmp/fax2gif-c-XXXXXX", pattern[64], report[8192];
    if (mkdtemp(dir) == NULL) abort();
    snprintf(pattern, sizeof pattern, "%s/out.gif", dir);
    int code = run_program(program, input, pattern, report, sizeof report);
    struct bytes tiff = read_file(input);
    fax2gif_converter* names = fax2gif_converter_new();
    /* The values follow the field order of struct expected, so a change to that order must be made
       here as well. */
    struct expected e = {names, pattern, count_gifs(dir), 0, FAX2GIF_FULL_SIZE,
                         1,     input,   code == 0};
    /* Starts at a value no conversion should report, so a count that was never written is noticed
       on success and on failure. */
    int pages = -1;
    int status = fax2gif_convert(c, tiff.data, tiff.size, compare_with_file, &e, &pages);
    if (code == 0) {
        if (status != FAX2GIF_OK) fail("the program converts, the interface fails", input);
        /* Each page yields a full-size and a small image, so three pages must have reached the
           sink as six images. */
        if (pages != e.page_count || e.gifs != 2 * pages) fail("another page count", input);
        if (*fax2gif_error_class(c) || *fax2gif_error_message(c))
            fail("a failure text after a success", input);
    } else if (status != FAX2GIF_FAILED || pages != 0) {
        fail("the program fails, the interface does not", input);
    } else {
        expect_report(c, report, input);
    }
    fax2gif_converter_free(names);
    free(tiff.data);
    remove_folder(dir);
}

/* Only the last dot counts and case is ignored: "scan.TIF" passes, "scan.tif.bak" does not, and a
   name without a dot is refused. */
static int is_tiff(const char* name) {
    const char* dot = strrchr(name, '.');
    return dot && (!strcasecmp(dot, ".tif") || !strcasecmp(dot, ".tiff"));
}

/* Answers how many files were handed to check_file, whether or not the two sides agreed on them. */
static int check_folder(fax2gif_converter* c, const char* program, const char* folder) {
    int files = 0;
    DIR* d = opendir(folder);
    struct dirent* entry;
    char path[4096];
    if (d == NULL) return 0;
    while ((entry = readdir(d)) != NULL) {
        if (!is_tiff(entry->d_name)) continue;
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        check_file(c, program, path);
        ++files;
    }
    closedir(d);
    return files;
}

/* A sink that answers stop after `after` images. */
struct stopper {
    int seen;
    int after;
};
static int stop_after(void* context, int page, int set, const unsigned char* gif, size_t size) {
    struct stopper* s = context;
    (void)page, (void)set, (void)gif, (void)size;
    /* With after at 0 the first call already answers 1; with 5, five calls answer 0 and the sixth
       stops. Either way seen ends at after + 1. */
    return ++s->seen > s->after;
}

/* What the interface answers itself: bad input, stops, NULLs. */
static void check_failures(fax2gif_converter* c, const char* example) {
    static const unsigned char not_tiff[] = "II*\0not a TIFF file";
    static const unsigned char version_41[] = {'I', 'I', 41, 0, 8, 0, 0, 0};
    static const struct {
        const unsigned char* bytes;
        size_t size;
        const char* class_name;
        const char* message;
    } cases[] = {
        {NULL, 0, "EReadError", "Stream-Read-Fehler."},
        {not_tiff, sizeof not_tiff - 1, "EReadError", "Stream-Read-Fehler."},
        {version_41, sizeof version_41, "EQORVTIFFException", "Invalid TIFF-File."},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int pages = -1;
        if (fax2gif_convert(c, cases[i].bytes, cases[i].size, NULL, NULL, &pages) !=
                FAX2GIF_FAILED ||
            pages != 0 || strcmp(fax2gif_error_class(c), cases[i].class_name) != 0 ||
            strcmp(fax2gif_error_message(c), cases[i].message) != 0)
            fail("a bad input's failure", cases[i].class_name);
    }
    /* Without a converter there is nowhere to ask for texts, so only the status is checked. */
    if (fax2gif_convert(NULL, NULL, 0, NULL, NULL, NULL) != FAX2GIF_FAILED)
        fail("no converter", "answered other than FAX2GIF_FAILED");

    struct bytes fax = read_file(example);
    if (fax.data == NULL) {
        fail("cannot read", example);
        return;
    }
    /* Stopped at the first image and at the last: the last one still stops. */
    int afters[] = {0, 5};
    /* The values 0 and 5 rely on an example of three pages, which gives six images; the sixth is
       the last one. */
    for (size_t i = 0; i < 2; ++i) {
        struct stopper s = {0, afters[i]};
        int pages = -1;
        /* A stop is distinct from a failure: it has its own status, reports 0 pages and leaves the
           error class empty. */
        if (fax2gif_convert(c, fax.data, fax.size, stop_after, &s, &pages) != FAX2GIF_STOPPED ||
            s.seen != afters[i] + 1 || pages != 0 || *fax2gif_error_class(c))
            fail("a stop", afters[i] ? "at the last image" : "at the first image");
    }
    /* A failure's texts are gone after a success, without a sink too. */
    fax2gif_convert(c, NULL, 0, NULL, NULL, NULL);
    int pages = -1;
    /* The example file must have exactly three pages; replacing it means changing this number and
       the stop positions above. */
    if (fax2gif_convert(c, fax.data, fax.size, NULL, NULL, &pages) != FAX2GIF_OK || pages != 3 ||
        *fax2gif_error_class(c) || *fax2gif_error_message(c))
        fail("a conversion without a sink", example);
    free(fax.data);
}

/* The names the program gives, and the patterns it refuses. */
static void check_names(fax2gif_converter* c) {
    /* A single page gets no number, as in "out.gif", while page 2 of 3 becomes "out2.gif".
       "-small" goes before the number, and a directive in the pattern formats the number itself:
       page 12 with "%x" gives "C". */
    static const struct {
        const char* pattern;
        int page_count, page, set;
        const char* name; /* NULL: refused with class_name */
        const char* class_name;
    } cases[] = {
        {"out.gif", 1, 1, FAX2GIF_FULL_SIZE, "out.gif", NULL},
        {"out.gif", 1, 1, FAX2GIF_SMALL, "out-small.gif", NULL},
        {"out.gif", 3, 2, FAX2GIF_FULL_SIZE, "out2.gif", NULL},
        {"out.gif", 3, 3, FAX2GIF_SMALL, "out-small3.gif", NULL},
        {"dir.d/out", 2, 2, FAX2GIF_SMALL, "dir.d/out-small2", NULL},
        {"scan%.2d", 2, 1, FAX2GIF_SMALL, "scan-small01", NULL},
        {"p%x.gif", 12, 12, FAX2GIF_FULL_SIZE, "pC.gif", NULL},
        {"", 2, 2, FAX2GIF_SMALL, "-small2", NULL},
        {"p%s.gif", 1, 1, FAX2GIF_FULL_SIZE, NULL, "EConvertError"},
        {"a%%.gif", 2, 1, FAX2GIF_FULL_SIZE, NULL, "EConvertError"},
        {"out.gif", 3, 4, FAX2GIF_FULL_SIZE, NULL, "EInvalidOperation"},
        {"out.gif", 3, 0, FAX2GIF_FULL_SIZE, NULL, "EInvalidOperation"},
        {"out.gif", 1, 1, 2, NULL, "Exception"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* The preset text shows whether a refused call left the buffer alone, and the preset
           length whether a successful call really stored one. */
        char name[64] = "unchanged";
        size_t length = 99;
        int status = fax2gif_file_name(c, cases[i].pattern, cases[i].page_count, cases[i].page,
                                       cases[i].set, name, sizeof name, &length);
        /* Rows with a name need that name, its length and an empty error class; rows without one
           need the given class, some message and an untouched buffer. */
        int good = cases[i].name ? status == FAX2GIF_OK && !strcmp(name, cases[i].name) &&
                                       length == strlen(cases[i].name) && !*fax2gif_error_class(c)
                                 : status == FAX2GIF_FAILED &&
                                       !strcmp(fax2gif_error_class(c), cases[i].class_name) &&
                                       *fax2gif_error_message(c) && !strcmp(name, "unchanged");
        if (!good) fail("a name", cases[i].pattern);
    }
    /* The message as the report prints it: a line break in the pattern
       shows as "?", and the full stop is there. */
    if (fax2gif_file_name(c, "a\n%s", 1, 1, FAX2GIF_FULL_SIZE, NULL, 0, NULL) != FAX2GIF_FAILED ||
        strcmp(fax2gif_error_message(c),
               "Format 'a?%s' ung\xC3\xBCltig oder nicht kompatibel mit Argument.") != 0)
        fail("a message with a control character", fax2gif_error_message(c));
    /* A buffer too small is left alone; the length says what it takes. */
    char small[8] = "x";
    size_t length = 0;
    /* "out-small.gif" has 13 characters and needs 14 bytes with its terminator, more than the 8
       here. The call still answers FAX2GIF_OK, so a caller must compare the length with its
       buffer. */
    if (fax2gif_file_name(c, "out.gif", 1, 1, FAX2GIF_SMALL, small, sizeof small, &length) !=
            FAX2GIF_OK ||
        length != 13 || strcmp(small, "x") != 0)
        fail("a name longer than its buffer", "out-small.gif");
    /* Seven characters and the terminator fill the 8 bytes exactly. The length pointer may be
       NULL. */
    if (fax2gif_file_name(c, "out.gif", 1, 1, FAX2GIF_FULL_SIZE, small, sizeof small, NULL) !=
            FAX2GIF_OK ||
        strcmp(small, "out.gif") != 0)
        fail("a name that just fits", "out.gif");
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: c_api_test PROGRAM EXAMPLE.tif [FOLDER...]\n");
        return 2;
    }
    fax2gif_converter* c = fax2gif_converter_new();
    if (c == NULL) return 1;
    /* Freeing NULL must do nothing; the check is that the run gets past this call. */
    fax2gif_converter_free(NULL);
    if (strcmp(fax2gif_version(), FAX2GIF_EXPECTED_VERSION) != 0)
        fail("the version", fax2gif_version());
    check_failures(c, argv[2]);
    check_names(c);
    int files = 0;
    /* The example also goes through the full comparison but is not counted in files, hence the
       files + 1 in the summary. */
    check_file(c, argv[1], argv[2]);
    for (int i = 3; i < argc; ++i) files += check_folder(c, argv[1], argv[i]);
    const char* corpus = getenv("FAX_CORPUS");
    /* An empty variable counts as unset, so the second one is consulted in that case too. */
    if (corpus == NULL || !*corpus) corpus = getenv("FAX2GIF_TEST_CORPUS");
    struct stat st;
    /* A missing corpus only prints a note and leaves the exit code as it is, so the test can run
       without one. */
    if (corpus != NULL && *corpus && stat(corpus, &st) == 0 && S_ISDIR(st.st_mode)) {
        files += check_folder(c, argv[1], corpus);
    } else {
        printf("corpus not found at %s (set FAX_CORPUS): its files are not checked\n",
               corpus && *corpus ? corpus : "(no folder given)");
    }
    fax2gif_converter_free(c);
    printf("%d files converted alike by the program and the C interface; %d failures\n", files + 1,
           failures);
    /* The count itself would not do as an exit code: only its low eight bits reach the parent, so
       256 failures would look like success. */
    return failures ? 1 : 0;
}
