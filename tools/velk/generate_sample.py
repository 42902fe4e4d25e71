#!/usr/bin/env python3
"""Writes the sample catalogue's text sources into data/sample/.

The sample catalogue is three makes (Velk, Sorante, Baldivo) with twelve model lines. This
script is how its CSV sources were first made; the committed CSV files are the source of truth
and may be edited by hand. Re-running the script overwrites them (the output is deterministic).

    tools/velk/generate_sample.py [DEST]     (default: data/sample beside this checkout)

Every code fills its field (model codes 4 characters, package codes 3, option codes 4,
colour and feature codes 4, specification codes 5); model codes are unique in the catalogue.
"""

import os
import sys

# ---- Table layouts: fields in order (name, type, width, decimals) and tags --------------------


def C(name, width):
    return (name, "C", width, 0)


def N(name, width, decimals=0):
    return (name, "N", width, decimals)


def L(name):
    return (name, "L", 1, 0)


def M(name):
    return (name, "M", 10, 0)


PROFILE_LABELS = [
    "Base price from",
    "Base price to",
    "Body styles",
    "Seating",
    "Engines",
    "Fuel economy (city/highway)",
    "Warranty",
    "Assembly",
]

SPEC_LABELS = [
    "Engine",
    "Horsepower",
    "Torque",
    "Transmission",
    "Drive",
    "Fuel economy",
    "Wheelbase",
    "Overall length",
    "Curb weight",
    "Seating capacity",
    "Cargo volume",
    "Towing capacity",
]

SPEC_CATEGORIES = [
    ("E", "Engine and drivetrain"),
    ("D", "Dimensions and weights"),
    ("C", "Capacities"),
    ("F", "Fuel economy"),
]
# The category type of each specification label (by position in SPEC_LABELS).
SPEC_TYPES = ["E", "E", "E", "E", "E", "F", "D", "D", "D", "C", "C", "C"]

FEATURE_CATEGORIES = [
    ("EXT", "Exterior"),
    ("INT", "Interior"),
    ("SAF", "Safety and security"),
    ("MEC", "Mechanical"),
]


def layouts():
    tables = {}
    tables["CONFIG"] = ([L("VELK"), L("SORANTE"), L("BALDIVO")], [])
    modellin = [C("MAKE", 8), C("MODLINECOD", 3), C("MODLINENAM", 23), L("STYLEFLAG"),
                N("LOBASEPRIC", 10, 2), N("HIBASEPRIC", 10, 2)]
    modellin += [C("PROF%d" % (i + 1), 45) for i in range(2, len(PROFILE_LABELS))]
    modellin += [N("DESTCHRG", 8, 2), C("CARCLIP", 15)]
    tables["MODELLIN"] = (modellin, [("MLL_MAKE", "UPPER(MAKE)"),
                                     ("MLL_CODE", "UPPER(MODLINECOD)")])
    tables["MODLILAB"] = ([C("SEQ", 3), C("LABEL", 30)], [("MODLILAB", "SEQ")])
    tables["STYLE"] = ([C("MLL_CODE", 3), C("STY_CODE", 3), C("STY_NAME", 30)],
                       [("STY_MLL", "UPPER(MLL_CODE+STY_CODE)"),
                        ("STY_COD", "UPPER(STY_CODE+MLL_CODE)")])
    model = [C("MLL_CODE", 3), C("STY_CODE", 3), C("MOD_CODE", 4), C("MODEL_NAME", 50),
             N("MSRP", 10, 2), N("LEASE_ADJ1", 6, 2), N("LEASE_ADJ2", 6, 2), N("LEASE_ADJ3", 6, 2)]
    model += [C("SPEC%d" % (i + 1), 5) for i in range(len(SPEC_LABELS))]
    tables["MODEL"] = (model, [("MODEL", "UPPER(MLL_CODE+STY_CODE+MOD_CODE)")])
    tables["MODELLAB"] = ([C("SEQ", 3), C("LABEL", 30)], [("MODELLAB", "SEQ")])
    tables["SPEC"] = ([C("CODE", 5), C("TYPE", 1), C("TEXT", 250)], [("SPEC", "CODE")])
    tables["SPEC_CAT"] = ([C("TYPE", 1), C("TEXT", 30)], [])
    tables["OPTIONP"] = ([C("MOD_CODE", 4), C("PKG_CODE", 3), C("PKG_NAME", 4),
                          N("PRICE", 10, 2), N("SAVINGS", 10, 2)],
                         [("OPTIONP", "MOD_CODE+PKG_CODE")])
    tables["POPTION"] = ([C("MOD_CODE", 4), C("PKG_CODE", 3), C("OPT_CODE", 4),
                          N("PRICE", 10, 2), C("AUTOSELECT", 1)],
                         [("POPTION", "MOD_CODE+PKG_CODE+OPT_CODE")])
    tables["OPTION"] = ([C("OPT_CODE", 4), C("CLASS", 1), M("TEXT")], [("OPTION", "OPT_CODE")])
    tables["COPTION"] = ([C("MOD_CODE", 4), C("PKG_CODE", 3), C("OPT_CODE", 4), C("OPT_ADD", 4),
                          N("PRICE", 10, 2)],
                         [("COPTION", "MOD_CODE+PKG_CODE+OPT_CODE+OPT_ADD")])
    tables["OPTIONCC"] = ([C("MOD_CODE", 4), C("PKG_CODE", 3), C("OPT_CODE", 4), C("OPT_ADJ", 4),
                           N("PRICE", 10, 2)],
                          [("OPTIONCC", "MOD_CODE+PKG_CODE+OPT_CODE+OPT_ADJ")])
    colorm = [C("MLL_CODE", 3), C("CLR_CODE", 4)]
    for channel in "RGB":
        colorm += [N("%s%02d" % (channel, i), 4) for i in range(70)]
    tables["COLORM"] = (colorm, [("COLORM", "UPPER(MLL_CODE+CLR_CODE)")])
    tables["COLOR"] = ([C("CLR_CODE", 4), C("CLR_NAME", 40)], [("COLOR", "CLR_CODE")])
    tables["FEAT_CAT"] = ([C("TYPE", 3), C("TEXT", 30)], [])
    tables["FEATLINK"] = ([C("MOD_CODE", 4), C("CODE", 4)], [("FEATLINK", "UPPER(MOD_CODE+CODE)")])
    tables["FEATTEXT"] = ([C("CODE", 4), C("TYPE", 3), C("TEXT", 100)], [("FEATTEXT", "CODE")])
    return tables


# ---- The catalogue ---------------------------------------------------------------------------

# Options: code -> (class, text). Class letters other than blank and "O" are exclusive groups:
# R radios, W wheels, T transmissions, S seat trims.
OPTIONS = {
    # Standard equipment (fixed lists).
    "ACON": (" ", "Air conditioning with micron cabin filter"),
    "PWIN": (" ", "Power windows with driver one-touch down"),
    "PLCK": (" ", "Power door locks"),
    "TILT": (" ", "Tilt and telescoping steering column"),
    "CRUS": (" ", "Cruise control"),
    "DEFG": (" ", "Rear window defogger"),
    "IWIP": (" ", "Variable intermittent wipers"),
    "PMIR": (" ", "Power outside mirrors"),
    "KEYL": (" ", "Remote keyless entry with panic alarm"),
    "LWHL": (" ", "Leather-wrapped steering wheel"),
    "FOGL": (" ", "Front fog lamps"),
    "RACK": (" ", "Roof rails"),
    "CLIM": (" ", "Automatic dual-zone climate control"),
    "TRIP": (" ", "Trip computer with outside temperature"),
    "HDLP": (" ", "Automatic headlamps"),
    "SKID": (" ", "Front and fuel tank skid plates"),
    "BEDL": (" ", "Spray-in bed liner"),
    "SLRW": (" ", "Power sliding rear window"),
    "MEMS": (" ", "Driver seat memory, two positions"),
    "RCAM": (" ", "Rear parking sensors"),
    # Radios (exclusive class R).
    "RCAS": ("R", "AM/FM stereo with cassette, 4 speakers"),
    "RCDP": ("R", "AM/FM stereo with CD player, 6 speakers"),
    "RPRM": ("R", "Premium sound with 6-disc CD changer and amplifier, 8 speakers"),
    # Wheels (exclusive class W).
    "W15A": ("W", "15-inch alloy wheels, 5-spoke"),
    "W16A": ("W", "16-inch alloy wheels, split-spoke"),
    "W17C": ("W", "17-inch chrome-finish wheels"),
    # Transmissions (exclusive class T).
    "T5MN": ("T", "5-speed manual transmission"),
    "T4AU": ("T", "4-speed automatic transmission with overdrive"),
    "T5AU": ("T", "5-speed automatic transmission with manual shift gate"),
    # Seat trims (exclusive class S).
    "SCLO": ("S", "Cloth bucket seats with lumbar support"),
    "SLTH": ("S", "Leather-trimmed bucket seats"),
    # Stand-alone options ("O": never exclusive).
    "SUNR": ("O", "Power tilt and slide sunroof with sunshade"),
    "TOWP": ("O", "Trailer towing package: hitch receiver, wiring harness, heavy-duty cooling"),
    "HTSE": ("O", "Heated front seats"),
    "BLKH": ("O", "Engine block heater"),
    "FMAT": ("O", "Carpeted floor mats, front and rear"),
    "CNET": ("O", "Cargo area net and tray"),
    "SPLR": ("O", "Rear deck spoiler"),
    "RSTR": ("O", "Remote engine start"),
    "NAVI": ("O", "Navigation system with 7-inch display"),
    "CONV": ("O", "Convenience group: auto-dimming mirror, universal garage opener, map lights"),
    "RSAU": ("O", "Rear seat audio controls with headphone jacks"),
    "RUNB": ("O", "Running boards, black"),
    "XWAR": ("O", "Extended service plan, 5 years or 60,000 miles"),
    # Added options (shown only while their parent is selected).
    "WDEF": (" ", "Sunroof wind deflector"),
    "TBRK": (" ", "Electronic trailer brake controller"),
    "HBAL": (" ", "Hitch ball mount, 2-inch"),
    "TMIR": (" ", "Extendable towing mirrors"),
    "NTRF": (" ", "Live traffic service, 1 year"),
    "SHDE": (" ", "Rear side window sunshades"),
}

# Added options of a parent option, with their prices.
ADDED = {
    "SUNR": [("WDEF", 65.0)],
    "TOWP": [("TBRK", 245.0), ("HBAL", 40.0), ("TMIR", 195.0)],
    "NAVI": [("NTRF", 120.0)],
    "CONV": [("SHDE", 85.0)],
}

# Price adjustments: selecting the first option changes the price of the second by the amount.
ADJUSTMENTS = [
    ("SLTH", "HTSE", -100.0),  # heated seats cost less with leather
    ("TOWP", "BLKH", -25.0),   # the block heater comes cheaper with the towing package
    ("NAVI", "RCDP", -150.0),  # the navigation unit includes a CD player
    ("CONV", "RSTR", -75.0),   # remote start shares the convenience group's receiver
    ("TOWP", "TBRK", -45.0),   # an adjustment to one of the parent's own added options
    ("RPRM", "RSAU", -50.0),
]

# Base prices of the variable options.
OPTION_PRICES = {
    "RCAS": -1.0, "RCDP": 295.0, "RPRM": 795.0,
    "W15A": 350.0, "W16A": 595.0, "W17C": 995.0,
    "T5MN": -1.0, "T4AU": 850.0, "T5AU": 1150.0,
    "SCLO": -1.0, "SLTH": 1195.0,
    "SUNR": 795.0, "TOWP": 495.0, "HTSE": 295.0, "BLKH": 75.0, "FMAT": 95.0, "CNET": 65.0,
    "SPLR": 225.0, "RSTR": 345.0, "NAVI": 1495.0, "CONV": 395.0, "RSAU": 175.0,
    "RUNB": 445.0, "XWAR": 1290.0,
}

# Model lines: make, code, name, kind, styles [(code, name)] or None, trims.
MODEL_LINES = [
    ("VELK", "VCA", "Calvora", "sedan", [("SDN", "4-door sedan"), ("WGN", "5-door wagon")]),
    ("VELK", "VBR", "Brenna", "compact", None),
    ("VELK", "VOS", "Ostrel", "suv", [("S2W", "Two-wheel drive"), ("S4W", "Four-wheel drive")]),
    ("VELK", "VVT", "Vantor", "truck", [("REG", "Regular cab"), ("EXT", "Extended cab"),
                                         ("CRW", "Crew cab")]),
    ("SORANTE", "SLU", "Lumeo", "compact", None),
    ("SORANTE", "SQU", "Quillon", "coupe", [("CPE", "Coupe"), ("CVT", "Convertible")]),
    ("SORANTE", "SAV", "Averne", "van", None),
    ("SORANTE", "SDM", "Delmara", "luxury", [("DSE", "Sedan"), ("DLW", "Long wheelbase sedan")]),
    ("BALDIVO", "BCR", "Cairnet", "sedan", None),
    ("BALDIVO", "BHV", "Halvard", "truck", [("HRC", "Regular cab"), ("HCC", "Crew cab")]),
    ("BALDIVO", "BMB", "Montebra", "suv", [("M2W", "Two-wheel drive"), ("MAW", "All-wheel drive")]),
    ("BALDIVO", "BST", "Stellor", "sport", None),
]

TRIMS = ["Base", "Touring", "Elite", "Sport", "Summit"]

# Per kind: base MSRP, destination charge, engines (text, hp, torque), economy, dimensions,
# seating, cargo, towing, body text.
KINDS = {
    "compact": dict(msrp=11990, dest=395, engines=[("1.6L I4 SOHC", 106, 103), ("1.8L I4 DOHC", 124, 118)],
                    mpg=(29, 37), wheelbase=98.4, length=171.2, weight=2480, seats=5, cargo="12.4 cu ft",
                    tow="1,000 lb", body="3-door and 5-door hatchback"),
    "sedan": dict(msrp=16490, dest=450, engines=[("2.2L I4 DOHC", 138, 145), ("3.0L V6 DOHC", 192, 195)],
                  mpg=(23, 31), wheelbase=106.3, length=188.5, weight=3120, seats=5, cargo="14.1 cu ft",
                  tow="1,500 lb", body="4-door sedan, 5-door wagon"),
    "coupe": dict(msrp=19850, dest=495, engines=[("2.4L I4 DOHC", 152, 158), ("3.2L V6 DOHC", 218, 214)],
                  mpg=(21, 29), wheelbase=101.2, length=178.9, weight=3050, seats=4, cargo="10.2 cu ft",
                  tow="DDD", body="2-door coupe and convertible"),
    "luxury": dict(msrp=31900, dest=595, engines=[("3.5L V6 DOHC", 240, 248), ("4.3L V8 DOHC", 290, 310)],
                   mpg=(18, 26), wheelbase=112.6, length=197.4, weight=3790, seats=5, cargo="15.6 cu ft",
                   tow="2,000 lb", body="4-door sedan, long wheelbase"),
    "suv": dict(msrp=21450, dest=550, engines=[("3.0L V6 SOHC", 178, 190), ("4.0L V6 SOHC", 210, 240)],
                mpg=(16, 21), wheelbase=111.5, length=186.7, weight=4080, seats=7, cargo="38.9 cu ft",
                tow="5,300 lb", body="4-door sport utility"),
    "van": dict(msrp=20900, dest=575, engines=[("3.3L V6 OHV", 162, 203), ("3.8L V6 OHV", 182, 230)],
                mpg=(18, 25), wheelbase=119.3, length=200.5, weight=3990, seats=7, cargo="51.2 cu ft",
                tow="3,500 lb", body="4-door minivan with dual sliding doors"),
    "truck": dict(msrp=14995, dest=625, engines=[("4.2L V6 OHV", 202, 252), ("5.4L V8 SOHC", 260, 350)],
                  mpg=(15, 20), wheelbase=126.0, length=208.4, weight=4310, seats=3, cargo="6.5 ft bed",
                  tow="8,100 lb", body="Regular, extended and crew cab pickup"),
    "sport": dict(msrp=27400, dest=695, engines=[("2.0L I4 turbo DOHC", 224, 221), ("3.0L V6 twin-turbo", 300, 295)],
                  mpg=(19, 27), wheelbase=95.3, length=168.1, weight=2980, seats=2, cargo="7.1 cu ft",
                  tow="DDD", body="2-seat roadster and hardtop"),
}

WARRANTY = {"VELK": "3 years or 36,000 miles", "SORANTE": "4 years or 50,000 miles",
            "BALDIVO": "5 years or 60,000 miles"}
ASSEMBLY = {"VELK": "Velk works, Northmere", "SORANTE": "Sorante works, Valcieri",
            "BALDIVO": "Baldivo works, Portesk"}

# Colours: code -> (name, base RGB, metallic).
COLOURS = {
    "WHT1": ("Glacier White", (236, 238, 240), False),
    "BLK1": ("Onyx Black", (22, 22, 26), False),
    "BLK2": ("Midnight Black Metallic", (30, 32, 44), True),
    "SLV1": ("Quicksilver Metallic", (176, 180, 186), True),
    "GRY1": ("Slate Grey Metallic", (92, 98, 106), True),
    "RED1": ("Torch Red", (190, 24, 30), False),
    "RED2": ("Ember Red Pearl", (128, 20, 34), True),
    "BLU1": ("Harbour Blue Metallic", (28, 62, 120), True),
    "BLU2": ("Aegean Blue", (40, 110, 170), False),
    "GRN1": ("Spruce Green Metallic", (24, 80, 56), True),
    "GRN2": ("Sage Green", (132, 150, 118), False),
    "YEL1": ("Solar Yellow", (238, 196, 30), False),
    "ORG1": ("Copper Orange Metallic", (186, 92, 40), True),
    "BRN1": ("Canyon Bronze Metallic", (120, 84, 56), True),
    "BEI1": ("Desert Sand", (206, 186, 150), False),
    "PRP1": ("Plum Pearl", (84, 40, 88), True),
}

FEATURES = [
    # (code, type, text, kinds or None for every kind, minimum trim index)
    ("F001", "EXT", "Mirrors - Dual power remote", None, 0),
    ("F002", "EXT", "Mirrors - Heated", None, 1),
    ("F003", "EXT", "Tinted glass", None, 0),
    ("F004", "EXT", "Wipers - Variable intermittent", None, 0),
    ("F005", "EXT", "Wipers - Rear, with washer", ["compact", "suv", "van"], 0),
    ("F006", "EXT", "Halogen headlamps", None, 0),
    ("F007", "EXT", "Body-colour bumpers", None, 1),
    ("F008", "EXT", "Roof rails", ["suv", "van"], 1),
    ("F009", "EXT", "Tie-down cleats in bed", ["truck"], 0),
    ("F010", "INT", "Seats - Cloth bucket", None, 0),
    ("F011", "INT", "Seats - 60/40 split folding rear", ["compact", "sedan", "suv", "van"], 0),
    ("F012", "INT", "Seats - Third-row bench", ["suv", "van"], 1),
    ("F013", "INT", "Steering - Tilt column", None, 0),
    ("F014", "INT", "Steering - Audio controls on wheel", None, 2),
    ("F015", "INT", "Digital clock", None, 0),
    ("F016", "INT", "Cupholders, front and rear", None, 0),
    ("F017", "INT", "12-volt power outlets, two", None, 1),
    ("F018", "SAF", "Air bags - Driver and front passenger", None, 0),
    ("F019", "SAF", "Air bags - Front side-impact", None, 2),
    ("F020", "SAF", "Brakes - 4-wheel anti-lock", None, 1),
    ("F021", "SAF", "Child safety rear door locks", ["sedan", "suv", "van", "luxury"], 0),
    ("F022", "SAF", "Anti-theft engine immobiliser", None, 0),
    ("F023", "SAF", "3-point safety belts, all seats", None, 0),
    ("F024", "MEC", "Power-assisted rack-and-pinion steering", None, 0),
    ("F025", "MEC", "Suspension - Independent front", None, 0),
    ("F026", "MEC", "Suspension - Sport-tuned", ["coupe", "sport", "luxury"], 0),
    ("F027", "MEC", "4-wheel drive with shift-on-the-fly", ["truck", "suv"], 2),
    ("F028", "MEC", "Stainless steel exhaust", None, 0),
    ("F029", "MEC", "Battery - 600 CCA maintenance-free", None, 0),
    ("F030", "MEC", "Limited-slip differential", ["truck", "sport"], 1),
]

# Standard equipment by package level (cumulative) and the variable options offered.
FIXED_BY_LEVEL = [
    ["ACON", "PWIN", "PLCK", "DEFG", "IWIP"],
    ["TILT", "CRUS", "PMIR", "KEYL"],
    ["LWHL", "FOGL", "HDLP", "TRIP"],
    ["CLIM", "MEMS", "RCAM"],
]
KIND_EXTRA_FIXED = {"suv": ["RACK", "SKID"], "truck": ["BEDL", "SLRW"], "van": ["RACK"]}
PACKAGE_NAMES = ["Base", "Plus", "Luxe", "Tour"]
PACKAGE_PRICES = [0.0, 1150.0, 2490.0, 3690.0]
PACKAGE_SAVINGS = [0.0, 250.0, 600.0, 950.0]


def money(x):
    return "%.2f" % x


def variable_options(kind, level):
    """The variable options of a package of level LEVEL for KIND, in POPTION (code) order."""
    codes = []
    if level == 0:
        codes += ["RCAS", "RCDP", "RPRM"]
    else:
        codes += ["RCDP", "RPRM"]
    codes += ["W15A", "W16A"] if level < 2 else ["W16A", "W17C"]
    if kind in ("truck", "suv", "compact", "sedan", "sport", "coupe"):
        codes += ["T5MN", "T4AU"] if kind != "luxury" else []
    if kind in ("luxury", "suv", "van"):
        codes += ["T4AU", "T5AU"]
    codes += ["SCLO", "SLTH"]
    codes += ["HTSE", "FMAT", "RSTR", "CONV"]
    if kind not in ("truck",):
        codes += ["SUNR"]
    if kind in ("truck", "suv", "van"):
        codes += ["TOWP", "BLKH", "RUNB"]
    if kind in ("sport", "coupe"):
        codes += ["SPLR"]
    if kind in ("van", "suv"):
        codes += ["RSAU"]
    if level >= 1:
        codes += ["NAVI", "XWAR"]
    if kind in ("compact", "van"):
        codes += ["CNET"]
    seen = []
    for code in codes:
        if code not in seen:
            seen.append(code)
    return sorted(seen)


def shade(base, metallic, i):
    """RGB of shade I (0..69) of a colour: a smooth sweep from shadow through the base colour to
    a highlight (metallics flare brighter), rising without a step or a flat."""
    t = i / 69.0
    reach = 0.55 if metallic else 0.35
    flare = max(0.0, (t - 0.55) / 0.45) ** 2
    out = []
    for c in base:
        v = c * (0.38 + 0.62 * t * (2 - t)) + (255 - c) * reach * flare
        out.append(max(0, min(255, int(round(v)))))
    return out


def build():
    tables = {name: [] for name in layouts()}
    tables["CONFIG"].append(["T", "T", "T"])
    for i, label in enumerate(PROFILE_LABELS):
        tables["MODLILAB"].append(["%03d" % (i + 1), label])
    for i, label in enumerate(SPEC_LABELS):
        tables["MODELLAB"].append(["%03d" % (i + 1), label])
    tables["SPEC_CAT"] = [[t, text] for t, text in SPEC_CATEGORIES]
    tables["FEAT_CAT"] = [[t, text] for t, text in FEATURE_CATEGORIES]
    for code in sorted(OPTIONS):
        klass, text = OPTIONS[code]
        tables["OPTION"].append([code, klass, text])
    for code in sorted(COLOURS):
        tables["COLOR"].append([code, COLOURS[code][0]])
    for code, ftype, text, _, _ in FEATURES:
        tables["FEATTEXT"].append([code, ftype, text])

    specs = {}  # (type, text) -> code

    def spec_code(stype, text):
        if text == "DDD":
            return "DDD"
        key = (stype, text)
        if key not in specs:
            specs[key] = "%s%04d" % (stype, len(specs) + 1)
            tables["SPEC"].append([specs[key], stype, text])
        return specs[key]

    colour_codes = sorted(COLOURS)
    for line_index, (make, lcode, lname, kind, styles) in enumerate(MODEL_LINES):
        k = KINDS[kind]
        style_list = styles if styles else [("   ", None)]
        models_per_style = [2 + (line_index + s) % 4 for s in range(len(style_list))]
        prices = []
        model_number = 0
        for s, (scode, sname) in enumerate(style_list):
            if sname is not None:
                tables["STYLE"].append([lcode, scode, sname])
            for m in range(models_per_style[s]):
                model_number += 1
                mcode = lcode + "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[model_number]
                trim = TRIMS[m]
                name = "%s %s" % (lname, trim)
                if sname is not None:
                    name += " " + sname
                engine = k["engines"][0 if m < 2 else 1]
                msrp = k["msrp"] + s * 1350 + m * 1875 + (line_index % 3) * 110
                prices.append(msrp)
                residual = [58.0 - m, 53.0 - m, 46.0 - m]
                fields = [lcode, scode, mcode, name, money(msrp)] + [money(r) for r in residual]
                awd = sname is not None and scode in ("S4W", "MAW")
                drive = "Four-wheel drive" if awd else (
                    "Rear-wheel drive" if kind in ("truck", "sport", "luxury") else "Front-wheel drive")
                trans = "5-speed manual" if m == 0 and kind not in ("luxury", "van") else "4-speed automatic"
                mpg = (k["mpg"][0] - (2 if m >= 2 else 0), k["mpg"][1] - (3 if m >= 2 else 0))
                values = [
                    engine[0],
                    "%d hp" % engine[1],
                    "%d lb-ft" % engine[2],
                    trans,
                    drive,
                    "%d city / %d highway mpg" % mpg,
                    "%.1f in" % (k["wheelbase"] + s * 6.0),
                    "%.1f in" % (k["length"] + s * 9.5),
                    "%d lb" % (k["weight"] + s * 140 + m * 45),
                    "%d passengers" % (k["seats"] + (3 if kind == "truck" and s > 0 else 0)),
                    k["cargo"],
                    k["tow"],
                ]
                fields += [spec_code(SPEC_TYPES[i], v) for i, v in enumerate(values)]
                tables["MODEL"].append(fields)
                # Features: every feature for this kind up to this trim.
                for fcode, _, _, kinds, min_trim in FEATURES:
                    if (kinds is None or kind in kinds) and m >= min_trim:
                        tables["FEATLINK"].append([mcode, fcode])
                # Packages.
                npkg = 2 + (line_index + m) % 3
                for p in range(npkg):
                    pcode = "P%d%s" % (p + 1, "ABCD"[m % 4])
                    tables["OPTIONP"].append([mcode, pcode, PACKAGE_NAMES[p],
                                              money(PACKAGE_PRICES[p] + m * 100 if p else 0.0),
                                              money(PACKAGE_SAVINGS[p])])
                    fixed = []
                    for level in range(p + 1):
                        fixed += FIXED_BY_LEVEL[level]
                    fixed += KIND_EXTRA_FIXED.get(kind, []) if p >= 1 else []
                    variable = [c for c in variable_options(kind, p) if c not in fixed]
                    rows = [(c, "0.00", "X") for c in fixed]
                    rows += [(c, money(OPTION_PRICES[c]), "O") for c in variable]
                    for code, price, auto in sorted(rows):
                        tables["POPTION"].append([mcode, pcode, code, price, auto])
                    for parent in variable:
                        for added, price in ADDED.get(parent, []):
                            tables["COPTION"].append([mcode, pcode, parent, added, money(price)])
                    offered = set(variable)
                    for parent in variable:
                        offered.update(a for a, _ in ADDED.get(parent, []))
                    for source, target, amount in ADJUSTMENTS:
                        if source in offered and target in offered:
                            tables["OPTIONCC"].append([mcode, pcode, source, target, money(amount)])
        # Colours: 6 to 10 per model line.
        count = 6 + line_index % 5
        start = (line_index * 5) % len(colour_codes)
        picked = [colour_codes[(start + j * 3) % len(colour_codes)] for j in range(count)]
        for ccode in sorted(set(picked)):
            name, base, metallic = COLOURS[ccode]
            shades = [shade(base, metallic, i) for i in range(70)]
            row = [lcode, ccode]
            for channel in range(3):
                row += [str(shades[i][channel]) for i in range(70)]
            tables["COLORM"].append(row)
        engines = " / ".join(e[0] for e in k["engines"])
        profile = [
            (styles and ", ".join(n for _, n in styles)) or k["body"],
            "%d passengers" % k["seats"],
            engines,
            "%d / %d mpg" % k["mpg"],
            WARRANTY[make],
            ASSEMBLY[make],
        ]
        tables["MODELLIN"].append([make, lcode, lname, "T" if styles else "F",
                                   money(min(prices)), money(max(prices))] + profile +
                                  [money(k["dest"]), lname.lower() + ".bmp"])
    for name in ("OPTIONP", "POPTION", "COPTION", "OPTIONCC", "FEATLINK", "SPEC"):
        tables[name].sort(key=lambda row: row[:4])
    return tables


def write(dest, tables):
    os.makedirs(dest, exist_ok=True)
    for name, (fields, tags) in layouts().items():
        write_table(dest, name, fields, tags, tables[name])


def field_header(field):
    name, ftype, width, decimals = field
    if ftype in "LM":
        return "%s %s" % (name, ftype)
    if ftype == "N":
        if decimals == 0:
            return "%s N(%d)" % (name, width)
        return "%s N(%d,%d)" % (name, width, decimals)
    return "%s %s(%d)" % (name, ftype, width)


def csv_cell(cell):
    """A cell as velk-catalogue writes it: quoted when it holds a comma, a quote, a line end or
    leading or trailing blanks."""
    if cell and (cell[0] == " " or cell[-1] == " " or any(c in cell for c in ',"\r\n')):
        return '"' + cell.replace('"', '""') + '"'
    return cell


def write_table(dest, name, fields, tags, rows):
    lines = [",".join(csv_cell(field_header(f)) for f in fields)]
    for row in rows:
        assert len(row) == len(fields), (name, row)
        for value, (fname, ftype, width, _) in zip(row, fields):
            assert ftype in "LM" or len(value) <= width, (name, fname, value)
        # Character fields are blank-padded in the table, so a value is written without its
        # trailing blanks (as velk-catalogue dump writes it).
        cells = [v.rstrip(" ") if f[1] == "C" else v for v, f in zip(row, fields)]
        lines.append(",".join(csv_cell(v) for v in cells))
    with open(os.path.join(dest, name + ".csv"), "w", encoding="latin-1") as out:
        out.write("\n".join(lines) + "\n")
    tag_path = os.path.join(dest, name + ".tags")
    if tags:
        with open(tag_path, "w", encoding="latin-1") as out:
            for tag, expression in sorted(tags):  # as the tag directory lists them
                out.write("%s: %s\n" % (tag, expression))
    elif os.path.exists(tag_path):
        os.remove(tag_path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    dest = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "data", "sample")
    write(dest, build())


if __name__ == "__main__":
    main()
