/* Writes a text PDF through cairo (embedded subset fonts, one content stream per page), the
 * kind of file the benchmark feeds to every tool:
 *   make_workload OUT.pdf PAGES [TAG]
 * Every page shows a heading naming TAG and the page number, and about forty lines of text. */

#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

static const char *const words[] = {
    "merge", "split", "page", "tree", "object", "stream", "font", "glyph", "table", "index",
    "order", "range", "copy", "folder", "window", "number", "letter", "column", "margin", "line",
};

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: make_workload OUT.pdf PAGES [TAG]\n");
        return 2;
    }
    int pages = atoi(argv[2]);
    const char *tag = argc > 3 ? argv[3] : "W";
    if (pages <= 0) return 2;

    cairo_surface_t *surface = cairo_pdf_surface_create(argv[1], 595, 842);
    cairo_t *cr = cairo_create(surface);
    unsigned seed = 7;
    char line[256];
    for (int page = 1; page <= pages; ++page) {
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
                seed = seed * 1103515245u + 12345u;
                at += snprintf(line + at, sizeof line - (size_t)at, "%s ", words[(seed >> 16) % 20]);
            }
            cairo_move_to(cr, 56, 90 + row * 18);
            cairo_show_text(cr, line);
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
