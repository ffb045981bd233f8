#pragma once

// The report kinds; the ordinal is what REPORTS.TYPE holds.
enum class BillType {
    SXCH, SXSK, NotGetMoney, DaySale, MonthSale, YearSale, EmpSum, KhSum, BillLRSum, SpLRSum, BarCodeBySn,
    KhDzd, // customer statements
    Ageing
};
