#!/usr/bin/env python3
"""Writes the SQL of a player's month of games against the computer, for the pictures of the solo
window and its statistics: a player who starts at the weakest level, moves up as they win, and
needs fewer shots as they learn. Deterministic: the same rows each run.
  tools/seed-record.py | sqlite3 "$XDG_DATA_HOME/veltarin/games.sqlite"
"""
import datetime
import random

rng = random.Random(24)
# (level, games, chance of a win, shots of the first win, of the last)
plan = [(1, 8, 0.85, 78, 58), (2, 10, 0.7, 76, 60), (3, 8, 0.5, 74, 62), (4, 5, 0.25, 66, 63)]
print("CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, finished_at TEXT NOT NULL,"
      " role TEXT NOT NULL, opponent TEXT NOT NULL, level INTEGER, won INTEGER NOT NULL,"
      " shots INTEGER NOT NULL, their_shots INTEGER NOT NULL);")
print("BEGIN;")
when = datetime.datetime(2026, 12, 1, 19, 0, tzinfo=datetime.timezone.utc)
for level, games, chance, first, last in plan:
    for i in range(games):
        when += datetime.timedelta(hours=rng.randint(5, 30), minutes=rng.randint(0, 59))
        won = rng.random() < chance or (level == 4 and i == games - 2)
        trend = first + (last - first) * i / max(1, games - 1)
        shots = max(20, round(trend + rng.uniform(-5, 5)))
        their = rng.randint(40, 75) if won else rng.randint(50, 70)
        if not won:
            shots, their = rng.randint(60, 85), shots
        print(f"INSERT INTO games (finished_at, role, opponent, level, won, shots, their_shots)"
              f" VALUES ('{when:%Y-%m-%dT%H:%M:%SZ}', 'client', '127.0.0.1', {level},"
              f" {int(won)}, {shots}, {their});")
print("COMMIT;")
