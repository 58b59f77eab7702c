/* Writes a text PDF for the conversion benchmark: PAGES A4 pages of 45 lines each, body text
 * in DejaVu Sans with bold and italic lines, in German, French, Polish and Russian, through
 * cairo (embedded subset fonts, as office suites write them).
 *   make_convert_workload OUT.pdf PAGES */
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

static const char *lines[] = {
    "Sehr geehrte Damen und Herren, wir bestätigen den Eingang Ihrer Bestellung 4711.",
    "Les résultats du trimestre dépassent nos prévisions de 12,5 % en moyenne.",
    "Zażółć gęślą jaźń: faktura nr 2023/07 z dnia 5 lipca, kwota 1 234,56 zł.",
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Итого 987 руб.",
    "Invoice total 3.75 EUR per unit, delivery within 14 days of the order date.",
};

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s OUT.pdf PAGES\n", argv[0]);
        return 2;
    }
    int pages = atoi(argv[2]);
    cairo_surface_t *surface = cairo_pdf_surface_create(argv[1], 595, 842);
    cairo_t *cr = cairo_create(surface);
    for (int p = 0; p < pages; ++p) {
        for (int l = 0; l < 45; ++l) {
            int style = (p + l) % 7;
            cairo_select_font_face(cr, "DejaVu Sans", style == 3 ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                   style == 5 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 10);
            cairo_move_to(cr, 56, 60 + l * 16);
            cairo_show_text(cr, lines[(p + l) % 5]);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    int status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
