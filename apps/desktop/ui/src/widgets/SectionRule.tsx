import type { ReactNode } from 'react';

export function SectionRule({ label, count }: { label: string; count?: ReactNode }) {
  return (
    <div className="m-rule">
      <span className="m-rule-t">{label}</span>
      <span className="m-rule-line" />
      {count !== undefined && <span className="m-rule-n">{count}</span>}
    </div>
  );
}
