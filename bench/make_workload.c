/* Writes the PDFs the benchmarks feed to every tool, through cairo (embedded subset fonts, one
 * content stream per page, as office suites write them):
 *   make_workload OUT.pdf PAGES [TAG]   pages of words for merge and split: a heading naming
 *                                       TAG and the page number, forty lines of words
 *   make_workload --letters OUT.pdf PAGES
 *                                       text pages for the conversions: 45 lines each in German,
 *                                       French, Polish and Russian, some bold, some italic
 *   make_workload --tagged OUT.pdf PAGES
 *                                       pages of words as a tagged document (a heading and
 *                                       paragraphs in the structure tree), one bookmark a page
 *   make_workload --images OUT.pdf PAGES
 *                                       pages of words, each with a picture of its own
 * and the pictures for Create, photo-like (soft colour fields under fine grain), written a
 * row at a time:
 *   make_workload --jpeg OUT.jpg WIDTH HEIGHT VARIANT     (quality 90, as cameras save)
 *   make_workload --png OUT.png WIDTH HEIGHT VARIANT      (RGB, 8 bits a channel) */

#include <cairo-pdf.h>
#include <cairo.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
/* jpeglib.h needs size_t and FILE declared before it. */
#include <jpeglib.h>
#include <stdlib.h>
#include <string.h>

static const char *const words[] = {
    "merge", "split", "page", "tree", "object", "stream", "font", "glyph", "table", "index",
    "order", "range", "copy", "folder", "window", "number", "letter", "column", "margin", "line",
};

static const char *const letters[] = {
    "Sehr geehrte Damen und Herren, wir bestätigen den Eingang Ihrer Bestellung 4711.",
    "Les résultats du trimestre dépassent nos prévisions de 12,5 % en moyenne.",
    "Zażółć gęślą jaźń: faktura nr 2023/07 z dnia 5 lipca, kwota 1 234,56 zł.",
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Итого 987 руб.",
    "Invoice total 3.75 EUR per unit, delivery within 14 days of the order date.",
};

static void word_page(cairo_t *cr, const char *tag, int page, unsigned *state) {
    char line[256];
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, 56, 60);
    snprintf(line, sizeof line, "%s page %d", tag, page);
    cairo_show_text(cr, line);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (int row = 0; row < 40; ++row) {
        int at = 0;
        for (int w = 0; w < 12 && at < 200; ++w) {
            *state = *state * 1103515245u + 12345u;
            at += snprintf(line + at, sizeof line - (size_t)at, "%s ", words[(*state >> 16) % 20]);
        }
        cairo_move_to(cr, 56, 90 + row * 18);
        cairo_show_text(cr, line);
    }
}

/* A picture of its own on every page: blocks of colour that differ from page to page. */
static void picture(cairo_t *cr, int page) {
    enum { w = 160, h = 100 };
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char *data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        uint32_t *row = (uint32_t *)(void *)(data + y * stride);
        for (int x = 0; x < w; ++x) {
            unsigned r = (unsigned)(x / 20 * 36), g = (unsigned)(y / 20 * 51), b = (unsigned)(page * 37 % 256);
            row[x] = (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_set_source_surface(cr, image, 380, 40);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

static void tagged_page(cairo_t *cr, cairo_surface_t *surface, int page, unsigned *state) {
    char line[256], dest[64];
    snprintf(dest, sizeof dest, "page=%d", page);
    snprintf(line, sizeof line, "Chapter %d", page);
    cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, line, dest, 0);
    cairo_tag_begin(cr, "H1", NULL);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, 56, 60);
    cairo_show_text(cr, line);
    cairo_tag_end(cr, "H1");
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (int row = 0; row < 40; ++row) {
        if (row % 8 == 0) cairo_tag_begin(cr, "P", NULL);
        int at = 0;
        for (int w = 0; w < 12 && at < 200; ++w) {
            *state = *state * 1103515245u + 12345u;
            at += snprintf(line + at, sizeof line - (size_t)at, "%s ", words[(*state >> 16) % 20]);
        }
        cairo_move_to(cr, 56, 90 + row * 18);
        cairo_show_text(cr, line);
        if (row % 8 == 7) cairo_tag_end(cr, "P");
    }
}

/* One pixel of a photo-like picture: soft fields of colour and a grain that compresses as
 * a camera's noise does. */
static void photo_pixel(int x, int y, int variant, unsigned *grain, unsigned char rgb[3]) {
    double u = x * 0.0021 + variant, v = y * 0.0027 - variant;
    double base[3] = {128 + 90 * sin(u + 0.7 * v), 120 + 80 * sin(1.3 * v - 0.4 * u + 1), 110 + 70 * cos(u * 0.8 + v)};
    for (int c = 0; c < 3; ++c) {
        *grain = *grain * 1103515245u + 12345u;
        int value = (int)base[c] + (int)((*grain >> 16) % 25) - 12;
        rgb[c] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

static int write_jpeg(const char *path, int width, int height, int variant) {
    FILE *file = fopen(path, "wb");
    if (!file) return 1;
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char *row = malloc((size_t)width * 3);
    unsigned grain = (unsigned)variant * 7919u + 1u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) photo_pixel(x, y, variant, &grain, row + 3 * x);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(row);
    return fclose(file) != 0;
}

static int write_png(const char *path, int width, int height, int variant) {
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char *data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    unsigned grain = (unsigned)variant * 7919u + 1u;
    for (int y = 0; y < height; ++y) {
        uint32_t *row = (uint32_t *)(void *)(data + y * stride);
        for (int x = 0; x < width; ++x) {
            unsigned char rgb[3];
            photo_pixel(x, y, variant, &grain, rgb);
            row[x] = ((uint32_t)rgb[0] << 16) | ((uint32_t)rgb[1] << 8) | rgb[2];
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_status_t status = cairo_surface_write_to_png(image, path);
    cairo_surface_destroy(image);
    return status != CAIRO_STATUS_SUCCESS;
}

static void letter_page(cairo_t *cr, int page) {
    for (int l = 0; l < 45; ++l) {
        int style = (page + l) % 7;
        cairo_select_font_face(cr, "DejaVu Sans", style == 3 ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               style == 5 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        cairo_move_to(cr, 56, 60 + l * 16);
        cairo_show_text(cr, letters[(page + l) % 5]);
    }
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 && strncmp(argv[1], "--", 2) == 0 ? argv[1] : "";
    if (strcmp(mode, "--jpeg") == 0 || strcmp(mode, "--png") == 0) {
        if (argc != 6 || atoi(argv[3]) <= 0 || atoi(argv[4]) <= 0) return 2;
        return (mode[2] == 'j' ? write_jpeg : write_png)(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    int letter_pages = strcmp(mode, "--letters") == 0, tagged = strcmp(mode, "--tagged") == 0;
    int images = strcmp(mode, "--images") == 0;
    if (*mode) {
        ++argv;
        --argc;
    }
    if (argc < 3 || (*mode && argc != 3) || (*mode && !letter_pages && !tagged && !images)) {
        fprintf(stderr, "usage: make_workload OUT.pdf PAGES [TAG]\n"
                        "       make_workload --letters|--tagged|--images OUT.pdf PAGES\n"
                        "       make_workload --jpeg|--png OUT WIDTH HEIGHT VARIANT\n");
        return 2;
    }
    int pages = atoi(argv[2]);
    const char *tag = argc > 3 ? argv[3] : "W";
    if (pages <= 0) return 2;

    cairo_surface_t *surface = cairo_pdf_surface_create(argv[1], 595, 842);
    cairo_t *cr = cairo_create(surface);
    unsigned state = 7;
    for (int page = 1; page <= pages; ++page) {
        /* The letters count their pages from 0: their style pattern starts on the first page. */
        if (letter_pages) {
            letter_page(cr, page - 1);
        } else if (tagged) {
            tagged_page(cr, surface, page, &state);
        } else {
            word_page(cr, tag, page, &state);
            if (images) picture(cr, page);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    int failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
    if (failed) fprintf(stderr, "%s\n", cairo_status_to_string(cairo_surface_status(surface)));
    cairo_surface_destroy(surface);
    return failed;
}
