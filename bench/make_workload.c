/* Writes the PDFs the benchmarks feed to every tool, through cairo (embedded subset fonts, one
 * content stream per page, as office suites write them):
 *   make_workload OUT.pdf PAGES [TAG]   pages of words for merge and split: a heading naming
 *                                       TAG and the page number, forty lines of words
 *   make_workload --letters OUT.pdf PAGES
 *                                       text pages for the conversions: 45 lines each in German,
 *                                       French, Polish and Russian, some bold, some italic */

#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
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
    int letter_pages = argc > 1 && strcmp(argv[1], "--letters") == 0;
    if (letter_pages) {
        ++argv;
        --argc;
    }
    if (argc < 3 || (letter_pages && argc != 3)) {
        fprintf(stderr, "usage: make_workload OUT.pdf PAGES [TAG]\n"
                        "       make_workload --letters OUT.pdf PAGES\n");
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
        } else {
            word_page(cr, tag, page, &state);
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
