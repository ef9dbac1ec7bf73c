// The function table of the expression language. One static table drives
// both the parser (names, priorities, variants by argument type) and the
// evaluation (routines). The parser searches fixed row ranges of it, so the
// order of the rows matters: loads, logical constants and .NOT., binary
// operators, functions, the calculation and total rows, PAGENO.

#include "expr4run.h"

constexpr E4FUNCTIONS v4functions[] = {
    // Internal loads of fields and constants.
    {e4field_ref, nullptr, 0, 0, 0, 'C', 0, {}},
    {e4field_copy, nullptr, 1, 0, 0, 'C', 0, {}},
    {e4field_log, nullptr, 2, 0, 0, 'L', 0, {}},
    {e4field_date_d, nullptr, 3, 0, 0, 'd', 0, {}},
    {e4field_ref, nullptr, 4, 0, 0, 'D', 0, {}},
    {e4field_num_d, nullptr, 5, 0, 0, 'n', 0, {}},
    {e4field_ref, nullptr, 6, 0, 0, 'N', 0, {}},
    {e4field_memo, nullptr, 7, 0, 0, 'C', 0, {}},
    {e4const_num, nullptr, 8, 0, 0, 'n', 0, {}},
    {e4const_char, nullptr, 9, 0, 0, 'C', 0, {}},

    // Logical constants and negation.
    {e4true_const, ".TRUE.", 14, 6, 0, 'L', 0, {}},
    {e4true_const, ".T.", 14, 3, 0, 'L', 0, {}},
    {e4false_const, ".FALSE.", 16, 7, 0, 'L', 0, {}},
    {e4false_const, ".F.", 16, 3, 0, 'L', 0, {}},
    {e4not, ".NOT.", 18, 5, 5, 'L', 1, {'L'}},

    // Binary operators.
    {e4or, ".OR.", 20, 4, 3, 'L', -1, {'L'}},
    {e4and, ".AND.", 22, 5, 4, 'L', -1, {'L'}},

    {e4concat, "+", 25, 1, 7, 'C', 2, {'C', 'C'}},
    {e4concat_trim, nullptr, 25, 1, 7, 'C', 2, {'C', 'C'}},
    {e4add, nullptr, 25, 1, 7, 'n', 2, {'n', 'n'}},
    {e4add_date, nullptr, 25, 1, 7, 'd', 2, {'n', 'd'}},
    {e4date_add, nullptr, 25, 1, 7, 'd', 2, {'d', 'n'}},

    {e4concat_blank, "-", 30, 1, 7, 'C', 2, {'C', 'C'}},
    {e4sub, nullptr, 30, 1, 7, 'n', 2, {'n', 'n'}},
    {e4date_diff, nullptr, 30, 1, 7, 'n', 2, {'d', 'd'}},
    {e4date_sub, nullptr, 30, 1, 7, 'd', 2, {'d', 'n'}},

    {e4equal_c, "=", 40, 1, 6, 'L', 2, {'C', 'C'}},
    {e4equal_l, nullptr, 40, 1, 6, 'L', 2, {'L', 'L'}},
    {e4equal_8, nullptr, 40, 1, 6, 'L', 2, {'n', 'n'}},
    {e4equal_8, nullptr, 40, 1, 6, 'L', 2, {'d', 'd'}},

    {e4not_equal_c, "#", 50, 1, 6, 'L', 2, {'C', 'C'}},
    {e4not_equal_c, "<>", 50, 2, 6, 'L', 2, {'C', 'C'}},
    {e4not_equal_8, nullptr, 50, 2, 6, 'L', 2, {'n', 'n'}},
    {e4not_equal_8, nullptr, 50, 2, 6, 'L', 2, {'d', 'd'}},
    {e4not_equal_l, nullptr, 50, 2, 6, 'L', 2, {'L', 'L'}},

    {e4greater_eq_c, ">=", 60, 2, 6, 'L', 2, {'C', 'C'}},
    {e4greater_eq_8, nullptr, 60, 2, 6, 'L', 2, {'n', 'n'}},
    {e4greater_eq_8, nullptr, 60, 2, 6, 'L', 2, {'d', 'd'}},

    {e4less_eq_c, "<=", 70, 2, 6, 'L', 2, {'C', 'C'}},
    {e4less_eq_8, nullptr, 70, 2, 6, 'L', 2, {'n', 'n'}},
    {e4less_eq_8, nullptr, 70, 2, 6, 'L', 2, {'d', 'd'}},

    {e4greater_c, ">", 80, 1, 6, 'L', 2, {'C', 'C'}},
    {e4greater_8, nullptr, 80, 1, 6, 'L', 2, {'n', 'n'}},
    {e4greater_8, nullptr, 80, 1, 6, 'L', 2, {'d', 'd'}},

    {e4less_c, "<", 90, 1, 6, 'L', 2, {'C', 'C'}},
    {e4less_8, nullptr, 90, 1, 6, 'L', 2, {'n', 'n'}},
    {e4less_8, nullptr, 90, 1, 6, 'L', 2, {'d', 'd'}},

    // Kept for the layout of the table; no name leads to these rows.
    {nullptr, nullptr, 95, 0, 0, 'n', 2, {'n', 'n'}},
    {nullptr, nullptr, 95, 0, 0, 'n', 2, {'n', 'n'}},

    {e4multiply, "*", 102, 1, 8, 'n', 2, {'n', 'n'}},
    {e4divide, "/", 105, 1, 8, 'n', 2, {'n', 'n'}},
    {e4contain, "$", 110, 1, 6, 'L', 2, {'C', 'C'}},

    // Functions. STR, SUBSTR and LEFT count only the argument left after
    // their constant arguments were taken by the parser.
    {e4del, "DEL", 130, 3, 0, 'C', 0, {}},
    {e4str, "STR", 140, 3, 0, 'C', 1, {'n'}},
    {e4substr, "SUBSTR", 150, 6, 0, 'C', 1, {'C'}},
    {e4time, "TIME", 160, 4, 0, 'C', 0, {}},
    {e4upper, "UPPER", 170, 5, 0, 'C', 1, {'C'}},
    {e4dtos, "DTOS", 180, 4, 0, 'C', 1, {'D'}},
    {e4dtos_d, nullptr, 180, 4, 0, 'C', 1, {'d'}},
    {e4dtoc, "DTOC", 200, 4, 0, 'C', 1, {'D'}},
    {e4dtoc_d, nullptr, 200, 4, 0, 'C', 1, {'d'}},
    {e4trim, "TRIM", 220, 4, 0, 'C', 1, {'C'}},
    {e4ltrim, "LTRIM", 230, 5, 0, 'C', 1, {'C'}},
    {e4substr, "LEFT", 240, 4, 0, 'C', 1, {'C'}},
    {e4iif_c, "IIF", 250, 3, 0, 'C', 3, {'L', 'C', 'C'}},
    {e4iif_8, nullptr, 250, 3, 0, 'n', 3, {'L', 'n', 'n'}},
    {e4iif_8, nullptr, 250, 3, 0, 'd', 3, {'L', 'd', 'd'}},
    {e4iif_l, nullptr, 250, 3, 0, 'L', 3, {'L', 'L', 'L'}},
    {e4stod, "STOD", 260, 4, 0, 'd', 1, {'C'}},
    {e4ctod, "CTOD", 270, 4, 0, 'd', 1, {'C'}},
    {e4date_today, "DATE", 280, 4, 0, 'd', 0, {}},
    {e4day, "DAY", 290, 3, 0, 'n', 1, {'D'}},
    {e4day_d, nullptr, 290, 3, 0, 'n', 1, {'d'}},
    {e4month, "MONTH", 310, 5, 0, 'n', 1, {'D'}},
    {e4month_d, nullptr, 310, 5, 0, 'n', 1, {'d'}},
    {e4year, "YEAR", 340, 4, 0, 'n', 1, {'D'}},
    {e4year_d, nullptr, 340, 4, 0, 'n', 1, {'d'}},
    {e4deleted, "DELETED", 350, 7, 0, 'L', 0, {}},
    {e4reccount, "RECCOUNT", 360, 8, 0, 'n', 0, {}},
    {e4recno, "RECNO", 370, 5, 0, 'n', 0, {}},
    {e4val, "VAL", 380, 3, 0, 'n', 1, {'C'}},

    // Named calculations and totals: no program registers one, so these
    // rows are never reached by name.
    {nullptr, nullptr, 390, 0, 0, 0, 0, {}},
    {nullptr, nullptr, 400, 0, 0, 'n', 0, {}},
    {e4pageno, "PAGENO", 410, 6, 0, 'n', 0, {}},

    {nullptr, nullptr, -1, 0, 0, 0, 0, {}},
};

// The parser relies on these positions.
static_assert(v4functions[e4row_const_char].code == 9 && v4functions[e4row_first_log].code == 14);
static_assert(v4functions[e4row_not].code == 18 && v4functions[e4row_first_operator].code == 20);
static_assert(v4functions[e4row_concat].code == 25 && v4functions[e4row_concat_trim].code == 25);
static_assert(v4functions[e4row_concat_blank].code == 30);
static_assert(v4functions[e4row_last_operator].code == 110 && v4functions[e4row_first_function].code == 130);
static_assert(v4functions[83].code == 410 && v4functions[84].code == -1);

const E4FUNCTIONS *expr4functions(const E4FUNCTIONS **table) {
  if (table) *table = v4functions;
  return v4functions;
}
