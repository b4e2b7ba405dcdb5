#!/usr/bin/env python3
# Reads a callgrind profile of the viewer and prints the road of one frame through the presentation
# and window layers: the files of those layers whose functions run on every frame beneath the
# device's Present, and the calls between the two layers, each with how often a frame makes it.
# A call through the standard library (a std::function, a lambda a template runs) counts as the
# call of the code it reaches. Usage: frame_road.py callgrind.out
import collections
import re
import sys

LAYERS = ("platform/present/", "platform/windowing/", "platform/d3d9/")
ROOT = re.compile(r"d3d9::Device::Present\(")


def layer(path):
    return next((name for name in LAYERS if name in (path or "")), None)


def read_calls(path):
    """The calls of the profile: (caller, callee) -> count, each a (file, function)."""
    names = {"f": {}, "n": {}}

    # callgrind names a file or function once as "(id) name", then by "(id)" alone.
    def named(kind, text):
        found = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not found:
            return text
        if found.group(2) is not None:
            names[kind][found.group(1)] = found.group(2)
        return names[kind][found.group(1)]

    calls = collections.Counter()
    file = inlined = function = callee_file = callee = None
    for line in open(path, encoding="utf-8", errors="replace"):
        key, _, value = line.rstrip("\n").partition("=")
        if key == "fl":
            file, inlined = named("f", value), None
        elif key in ("fi", "fe"):
            inlined = named("f", value)
        elif key == "fn":
            function, inlined = named("n", value), None
        elif key in ("cfi", "cfl"):
            callee_file = named("f", value)
        elif key == "cfn":
            callee = named("n", value)
        elif key == "calls":
            caller = (inlined or file, function)
            calls[caller, (callee_file or caller[0], callee)] += int(value.split()[0])
            callee_file = None
    return calls


def main(path):
    calls = read_calls(path)
    callees = collections.defaultdict(list)
    for (caller, callee), count in calls.items():
        callees[caller].append((callee, count))
    frames = sum(count for (_, callee), count in calls.items() if ROOT.search(callee[1]))
    if frames == 0:
        sys.exit("frame_road: the profile holds no Present")

    def reached(function):
        """The functions of ours that `function` calls, through the standard library's."""
        found, todo, seen = collections.Counter(), list(callees[function]), set()
        while todo:
            callee, count = todo.pop()
            if callee in seen:
                continue
            seen.add(callee)
            if layer(callee[0]):
                found[callee] += count
            elif "/platform/" not in (callee[0] or ""):
                todo += [(next_, min(count, more)) for next_, more in callees[callee]]
        return found

    each_frame = 0.9 * frames  # made on (nearly) every frame
    seen, todo, road = set(), [f for f in callees if ROOT.search(f[1])], {}
    while todo:
        function = todo.pop()
        if function in seen:
            continue
        seen.add(function)
        for callee, count in reached(function).items():
            if count >= each_frame:
                road[function, callee] = count
                todo.append(callee)

    def short(path):
        return re.sub(r".*?(platform/)", r"\1", path)

    def plain(function):
        """The function's name without its parameters and template arguments."""
        name, depth = "", 0
        for character in function:
            if character == "(" and depth == 0:
                break
            depth += {"<": 1, ">": -1}.get(character, 0)
            if depth == 0 and character != ">":
                name += character
        return name.split()[-1]

    files = sorted({short(f) for f, _ in seen if layer(f) in LAYERS[:2]})
    print(f"{frames} frames; files of the presentation and window layers on every frame: {len(files)}")
    for file in files:
        print("   ", file)
    crossings = [(caller, callee, count) for (caller, callee), count in road.items()
                 if {layer(caller[0]), layer(callee[0])} == set(LAYERS[:2])]
    total = sum(count for *_, count in crossings)
    print(f"calls between the two layers: {len(crossings)}, {total / frames:.2f} a frame")
    for caller, callee, count in sorted(crossings, key=lambda c: (plain(c[0][1]), plain(c[1][1]))):
        print(f"    {count / frames:5.2f}  {plain(caller[1])}  ->  {plain(callee[1])}")


if __name__ == "__main__":
    main(sys.argv[1])
