// Inline markup is a pure function of its line, and a redraw after a
// keystroke sees nearly every line again. A memo answers each round (one
// render of the document) from what the lines gave in the round before;
// what a round was not asked is forgotten after the next.
export function memoByRounds(render) {
  let lastRound = new Map();
  let thisRound = new Map();
  const answer = (line) => {
    let html = lastRound.get(line) ?? thisRound.get(line);
    if (html === undefined) html = render(line);
    thisRound.set(line, html);
    return html;
  };
  return {
    // the function to render the next round's lines with
    nextRound() {
      lastRound = thisRound;
      thisRound = new Map();
      return answer;
    },
  };
}
