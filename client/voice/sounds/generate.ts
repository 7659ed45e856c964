// Writes the two room cues into the client's served content:
// (tsx lives with the tests):  cd tests && node --import tsx ../client/voice/sounds/generate.ts
import { writeFileSync } from "node:fs";
import path from "node:path";
import { cueWave } from "./wav";

const dir = path.resolve(import.meta.dirname, "..", "..", "static", "sounds", "voice");
writeFileSync(path.join(dir, "join.wav"), cueWave("join"));
writeFileSync(path.join(dir, "out.wav"), cueWave("leave"));
